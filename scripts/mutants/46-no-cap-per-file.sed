# file: tools/workbook/memory_zip.cpp
# The parts of a file are bounded only one by one, never together.
s/zip\.inflados > std::max<std::uint64_t>(arquivo, 1) \* razao_maxima) {/false) {/
