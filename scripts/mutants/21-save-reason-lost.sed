# file: tools/importa_clientes.cpp
# The importer's failed save says no reason.
/erro na gravação: %s/{n;s/motivo_do_erro(erro)\.c_str()/""/;}
