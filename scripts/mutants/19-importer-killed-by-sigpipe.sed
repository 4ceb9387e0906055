# file: tools/importa_clientes.cpp
# A reader gone before the summary kills the importer after its save.
s/std::signal(SIGPIPE, SIG_IGN);/(void)0;/
