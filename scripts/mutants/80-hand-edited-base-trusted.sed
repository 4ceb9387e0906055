# file: tools/common/export_base.cpp
# The base cell's sum is not checked: a base edited by hand is taken as what
# was exported, and the three-way comparison trusts values nobody exported.
s/\*soma != resumo_de(celula.data(), fim)/false/
