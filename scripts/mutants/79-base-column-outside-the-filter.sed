# file: tools/xlsx/xlsx_export.cpp
# The autofilter stops at the date, short of the hidden base column: a sort
# from its buttons would move the rows and leave their bases behind.
s/com_base(x) ? col_base : na_folha(col_dn)/na_folha(col_dn)/
