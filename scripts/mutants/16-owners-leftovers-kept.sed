# file: src/disk/safe_rewrite.cpp
# Cleaning removes only the running user's leftovers, not the register owner's.
s/(st\.st_uid == eu || st\.st_uid == dono)/st.st_uid == eu/
