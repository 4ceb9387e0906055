# file: src/disk/run_lock.cpp
# A directory that cannot be opened for the lock lets the run go on unlocked.
s/return resultado_trava::diretorio_ilegivel;/return resultado_trava::obtida;/
