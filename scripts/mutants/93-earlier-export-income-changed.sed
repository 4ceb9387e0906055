# file: tools/import/update.cpp
# Under --atualizar, the text an earlier export wrote for an income ("1.125") is a change.
s/^           celula == renda_mais_curta(guardada);$/           false;/
