# file: tools/importa_clientes.cpp
# A summary that cannot be written turns a complete save into a failure.
s/return cadastro_gravado ? status : status_falha;/return status_falha;/
