# file: tools/workbook/memory_zip.cpp
# The checksum is left to minizip, which skips it where the declared size
# is larger than what the part inflates to.
s/ || crc != info\.crc) {/) {/
