# file: src/disk/safe_rewrite.cpp
# The new file is open to all while it is written (0644 until the end).
s/^    s\.temporario = modelo;$/    s.temporario = modelo;\n    fchmod(s.fd, 0644);/
