# file: tools/import/import_report.cpp
# The kind of a reason is its whole text: rows refused alike with their own values each print.
s/^    std::string tipo;$/    std::string tipo(motivo);\n    return tipo;/
