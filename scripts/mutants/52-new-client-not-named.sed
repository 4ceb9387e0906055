# file: tools/import/update.cpp
# A new client of an update counted but not named in the summary.
s/^\( *\)relato_ += "código " + std::to_string(l\.codigo) + ": novo: " + entre_aspas_escapado(l\.nome);$/\1relato_ += "";/
