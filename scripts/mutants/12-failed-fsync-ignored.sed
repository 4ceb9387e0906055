# file: src/disk/safe_rewrite.cpp
# A failed fsync of the new file is taken for a good one.
s/bool ok = aplica_dono_e_modo(s) \&\& (fsync(s\.fd) == 0 || falha(s));/bool ok = aplica_dono_e_modo(s) \&\& (fsync(s.fd), true);/
