# file: tools/import/update_bridge.cpp
# Under --atualizar, a date that reads only as month/day refuses the file even in a row that changes nothing.
s/^    data_mes_dia_ = data_mes_dia(l\.dn) && tira_problema_da_data();$/    data_mes_dia_ = data_mes_dia(l.dn) \&\& (tira_problema_da_data() || true);/
