# file: src/client_file.cpp
# The save overwrites whatever file it finds, changed since the load or not.
s/!mesmo_arquivo(s, \*carga)/false/
