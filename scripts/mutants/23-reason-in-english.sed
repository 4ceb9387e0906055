# file: tools/common/tool_support.cpp
# An errno the table lacks is told by the C library, in English.
s/return "erro " + std::to_string(erro) + " do sistema";/return std::strerror(erro);/
