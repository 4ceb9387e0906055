# file: src/disk/safe_rewrite.cpp
# A write that took part of the bytes is taken as having written them all.
s/tamanho -= static_cast<std::size_t>(n);/tamanho = 0;/
