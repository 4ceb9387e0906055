# file: tools/common/csv.cpp
# A point and three digits is taken as a decimal fraction, the thousands it may be not seen.
s/^    return ponto >= 1 && ponto <= 3 && texto.size() == ponto + 4 && texto\[0\] != '0' &&$/    return false \&\& ponto >= 1 \&\& ponto <= 3 \&\& texto.size() == ponto + 4 \&\& texto[0] != '0' \&\&/
