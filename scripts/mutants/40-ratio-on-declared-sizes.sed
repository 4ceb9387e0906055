# file: tools/workbook/memory_zip.cpp
# A part's inflation is bounded by the compressed size its header declares,
# not by the bytes really read: a lying header raises the cap to 4 GiB.
s/zip\.memoria\.lidos - lidos_antes, motivo)/info.compressed_size, motivo)/
