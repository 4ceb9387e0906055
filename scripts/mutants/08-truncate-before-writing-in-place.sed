# file: src/disk/safe_rewrite.cpp
# In place, the register is emptied before the new content is written.
s/    s\.reservado = true;/    s.reservado = ftruncate(s.fd, 0) == 0;/
