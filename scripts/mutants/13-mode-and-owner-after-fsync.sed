# file: src/disk/safe_rewrite.cpp
# Mode and owner are set after the new file was flushed.
s/bool ok = aplica_dono_e_modo(s) \&\& (fsync(s\.fd) == 0 || falha(s));/bool ok = (fsync(s.fd) == 0 || falha(s)) \&\& aplica_dono_e_modo(s);/
