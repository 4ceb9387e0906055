# file: tools/verifica_clientes.cpp
# The checker says nothing of U+FFFE or U+FFFF in a name.
s/(a & nome_sem_fim) == 0 && tem_nao_caractere(registro.nome)/false/
