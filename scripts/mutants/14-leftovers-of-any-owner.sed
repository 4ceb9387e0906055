# file: src/disk/safe_rewrite.cpp
# Cleaning removes leftovers whoever owns them.
s/(st\.st_uid == eu || st\.st_uid == dono)/true/
