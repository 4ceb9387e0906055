# file: tools/importa_clientes.cpp
# The importer's failed save says no reason.
s/"%s: erro na gravação: %s", arquivo_clientes, motivo_do_erro(erro)\.c_str()/"%s: erro na gravação: %s", arquivo_clientes, ""/
