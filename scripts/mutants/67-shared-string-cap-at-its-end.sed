# file: tools/workbook/xlsx_parts.cpp
# The 1 MiB cap of a shared string is checked only at its </si>.
s/^        if (textos.todos.size() - inicio_atual > max_texto_celula)$/        if (false)/
s/^\( *\)decodifica_escapes(textos.todos, inicio_atual);$/\1if (textos.todos.size() - inicio_atual > max_texto_celula) falha("texto compartilhado passa de 1 MiB");\n\1decodifica_escapes(textos.todos, inicio_atual);/
