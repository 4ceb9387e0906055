# file: src/register/client_file.cpp
# A register that exists but cannot be opened is taken for a missing one.
s/estado\.erro != ENOENT/false/
