# file: src/disk/run_lock.cpp
# A file system that cannot lock is taken for an unreadable directory.
s/return resultado_trava::sem_trava;/return resultado_trava::diretorio_ilegivel;/
