# file: src/register/client_file.cpp
# A load right after the register's last change trusts its times, which a
# change inside the same clock tick keeps.
s/if (!carga\.recente \&\& st\.st_size == carga\.tamanho \&\&/if (st.st_size == carga.tamanho \&\&/
