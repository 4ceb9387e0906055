# file: tools/workbook/xml_parser.h
# Elements nest without bound: the parser's stack grows with the depth.
s/max_profundidade = 512;/max_profundidade = 4000000000u;/
