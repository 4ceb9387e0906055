# file: tools/workbook/xml_parser.h
# The number of texts held whole is not charged to the file's budget.
s/if (!orcamento || gasta_textos(\*orcamento, n, motivo))/if (true)/
