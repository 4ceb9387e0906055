// Compiled and linked at configuration time with the flags pkg-config gives
// for minizip, expat and zlib: the workbook reader is built only where this
// builds (minizip's header includes zlib.h, which neither package brings in;
// the reader checks checksums with zlib's crc32).
#include <expat.h>
#include <unzip.h>
#include <zlib.h>

int main() {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_ParserFree(parser);
    if (crc32(0, nullptr, 0) != 0)
        return 1;
    unzFile zip = unzOpen("");
    return zip == nullptr ? 0 : unzClose(zip);
}
