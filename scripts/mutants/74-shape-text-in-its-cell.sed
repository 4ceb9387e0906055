# file: tools/workbook/ods_sheets.cpp
# The paragraphs of a shape or an image anchored to a cell join its text.
s/no_espaco(nome, NS_DRAW) || no_espaco(nome, NS_DR3D);/false;/
