# file: tools/import/column_map.cpp
# The base header's "códigos escolhidos" is not carried to the update: the
# clients an export of chosen codes left out are listed as not in the sheet.
s/mapa.de_escolhidos = exportacao \&\& !exportacao->completa;/mapa.de_escolhidos = false;/
