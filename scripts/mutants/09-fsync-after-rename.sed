# file: src/disk/safe_rewrite.cpp
# The new file is flushed only once it has been renamed over the register.
s/bool ok = aplica_dono_e_modo(s) \&\& (fsync(s\.fd) == 0 || falha(s));/bool ok = aplica_dono_e_modo(s);/
/^    s\.temporario\.clear();$/a\    if (const int f = open(s.alvo.c_str(), O_RDONLY | O_CLOEXEC); f >= 0) {\n        fsync(f);\n        close(f);\n    }
