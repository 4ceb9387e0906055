# file: src/disk/safe_rewrite.cpp
# The new file is renamed over the register without being flushed first.
s/bool ok = aplica_dono_e_modo(s) \&\& (fsync(s\.fd) == 0 || falha(s));/bool ok = aplica_dono_e_modo(s);/
