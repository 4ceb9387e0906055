# file: src/register/client_file.cpp
# The save overwrites whatever file it finds, changed since the load or not.
s/const identidade i = identifica(s, \*carga, erro_leitura);/const identidade i = identidade::mesmo;/
