// Compiled and linked at configuration time with the flags pkg-config gives
// for minizip and expat: the workbook reader is built only where this builds
// (minizip's header includes zlib.h, which neither package brings in).
#include <expat.h>
#include <unzip.h>

int main() {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_ParserFree(parser);
    unzFile zip = unzOpen("");
    return zip == nullptr ? 0 : unzClose(zip);
}
