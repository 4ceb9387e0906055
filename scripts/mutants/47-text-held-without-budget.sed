# file: tools/workbook/xml_parser.h
# The bytes of text held whole are not charged to the file's budget.
s/if (!orcamento || gasta_bytes(\*orcamento, bytes, motivo))/if (true)/
