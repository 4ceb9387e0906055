// The workbook reader against its floor, on a workbook such as
// bench/gera_planilha.py writes:
//   le_planilha piso ARQUIVO.xlsx    inflates the shared strings and the
//                                    sheets and parses them with expat,
//                                    handlers doing nothing
//   le_planilha leitor ARQUIVO.xlsx  le_pasta_de_trabalho, counting cells
// Prints the wall time, the cells (reader) and the peak RSS.
#include "workbook/workbook.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <expat.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unzip.h>
#include <vector>

namespace {

// Even with empty bodies, setting these makes expat call out for every tag and run of text, so the
// floor includes the cost of the callbacks a real reader needs.
void XMLCALL nada_inicio(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL nada_fim(void *, const XML_Char *) {}
void XMLCALL nada_texto(void *, const XML_Char *, int) {}

// Walks the archive in directory order, reusing one 64 KiB block for every part, so no part is
// held whole in memory. False means the archive did not open.
bool piso(const char *caminho) {
    unzFile zip = unzOpen64(caminho);
    if (!zip)
        return false;
    std::vector<char> bloco(64 * 1024);
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
        char nome[256];
        unzGetCurrentFileInfo64(zip, nullptr, nome, sizeof nome, nullptr, 0, nullptr, 0);
        // 14 is the length of "xl/worksheets/", so any entry under that folder passes, while the
        // shared strings must match by full name.
        if (std::strncmp(nome, "xl/worksheets/", 14) != 0 &&
            std::strcmp(nome, "xl/sharedStrings.xml") != 0)
            continue;
        // An expat parser takes a single document, so each part gets its own.
        XML_Parser p = XML_ParserCreate("UTF-8");
        XML_SetElementHandler(p, nada_inicio, nada_fim);
        XML_SetCharacterDataHandler(p, nada_texto);
        unzOpenCurrentFile(zip);
        int n;
        // The count is 0 at the end of the part and negative on an error, and both end the loop. A
        // part of 150000 bytes arrives as 65536, 65536 and 18928.
        while ((n = unzReadCurrentFile(zip, bloco.data(), static_cast<unsigned>(bloco.size()))) > 0)
            XML_Parse(p, bloco.data(), n, 0);
        // The empty final piece tells expat that the document is complete.
        XML_Parse(p, bloco.data(), 0, 1);
        unzCloseCurrentFile(zip);
        XML_ParserFree(p);
    }
    unzClose(zip);
    return true;
}

bool leitor(const char *caminho, std::size_t &celulas) {
    std::ifstream f(caminho, std::ios::binary);
    std::string dados((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    info_pasta info;
    std::string motivo;
    bool ok = le_pasta_de_trabalho(
        dados,
        [&](const linha_de_celulas &linha) {
            celulas += linha.celulas.size();
            return resposta_linha::continua;
        },
        info, motivo);
    if (!ok)
        std::fprintf(stderr, "%s\n", motivo.c_str());
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    auto inicio = std::chrono::steady_clock::now();
    std::size_t celulas = 0;
    // Any word other than "piso" selects the reader. The floor leaves celulas at 0.
    bool ok = std::strcmp(argv[1], "piso") == 0 ? piso(argv[2]) : leitor(argv[2], celulas);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    struct rusage uso {};
    getrusage(RUSAGE_SELF, &uso);
    // Linux gives ru_maxrss in KiB, so 204800 prints as 200 MiB. It is the peak of the whole
    // process, which is why a run measures one mode only.
    std::printf("%s: %.3f s, %zu células, pico %ld MiB\n", argv[1], s, celulas,
                uso.ru_maxrss / 1024);
    return ok ? 0 : 1;
}
