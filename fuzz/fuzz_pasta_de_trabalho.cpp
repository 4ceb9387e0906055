// The workbook reader on any bytes. An input starting with "PK" is read as
// the archive it claims to be; any other is a list of parts ("@@name\n"
// then its text, part after part) that the target packs into a ZIP first, so
// the mutations reach the XML of the parts instead of dying on a checksum.
// Checks that every row handed over is in order and every cell's value is
// one its kind allows, and runs the date conversion and the cell names.
#include "workbook/workbook.h"
#include "workbook/workbook_format.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <zip.h>

namespace {

struct memoria {
    std::string dados;
    std::uint64_t pos = 0;
};

voidpf abre(voidpf opaco, const void *, int) {
    return opaco;
}
uLong le(voidpf, voidpf, void *, uLong) {
    return 0;
}
uLong escreve(voidpf, voidpf f, const void *buf, uLong n) {
    auto &m = *static_cast<memoria *>(f);
    if (m.pos + n > m.dados.size())
        m.dados.resize(m.pos + n);
    std::memcpy(m.dados.data() + m.pos, buf, n);
    m.pos += n;
    return n;
}
ZPOS64_T posicao(voidpf, voidpf f) {
    return static_cast<memoria *>(f)->pos;
}
long busca(voidpf, voidpf f, ZPOS64_T d, int origem) {
    auto &m = *static_cast<memoria *>(f);
    std::uint64_t base = origem == ZLIB_FILEFUNC_SEEK_SET   ? 0
                         : origem == ZLIB_FILEFUNC_SEEK_CUR ? m.pos
                                                            : m.dados.size();
    m.pos = base + d;
    return 0;
}
int fecha(voidpf, voidpf) {
    return 0;
}
int erro(voidpf, voidpf) {
    return 0;
}

// The parts of `texto` packed into a ZIP, stored without compression.
std::string empacota(std::string_view texto) {
    memoria m;
    zlib_filefunc64_def funcoes{abre, le, escreve, posicao, busca, fecha, erro, &m};
    zipFile zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &funcoes);
    if (!zip)
        std::abort();
    std::size_t pos = texto.find("@@");
    while (pos != std::string_view::npos) {
        std::size_t fim_nome = texto.find('\n', pos);
        if (fim_nome == std::string_view::npos)
            break;
        std::string nome(texto.substr(pos + 2, fim_nome - pos - 2));
        std::size_t proxima = texto.find("\n@@", fim_nome);
        std::string_view conteudo =
            texto.substr(fim_nome + 1, proxima == std::string_view::npos ? std::string_view::npos
                                                                         : proxima - fim_nome - 1);
        if (nome.find('\0') == std::string::npos &&
            zipOpenNewFileInZip64(zip, nome.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0,
                                  0) == ZIP_OK) {
            zipWriteInFileInZip(zip, conteudo.data(), static_cast<unsigned>(conteudo.size()));
            zipCloseFileInZip(zip);
        }
        pos = proxima == std::string_view::npos ? proxima : proxima + 1;
    }
    zipClose(zip, nullptr);
    return m.dados;
}

void confere_linha(const linha_de_celulas &linha, const info_pasta &info) {
    if (linha.numero == 0 || linha.numero > 1048576 || linha.celulas.empty())
        std::abort();
    std::int64_t anterior = -1;
    for (const celula &c : linha.celulas) {
        if (static_cast<std::int64_t>(c.coluna) <= anterior || c.coluna >= 16384)
            std::abort();
        anterior = c.coluna;
        switch (c.tipo) {
        case tipo_celula::vazia:
            std::abort();
        case tipo_celula::booleano:
            if (c.valor != "0" && c.valor != "1")
                std::abort();
            break;
        case tipo_celula::formula_sem_valor:
            if (!c.valor.empty() || !c.formula)
                std::abort();
            break;
        default:
            if (c.valor.empty())
                std::abort();
            break;
        }
        volatile char toque = c.valor.empty() ? 0 : c.valor.back(); // the view is readable
        (void)toque;
        data_civil data;
        std::string motivo;
        if (data_da_celula(c, info.datas, data, motivo) &&
            (data.ano < 1 || data.ano > 9999 || data.mes < 1 || data.mes > 12 || data.dia < 1 ||
             data.dia > 31))
            std::abort();
        if (celula_na_coluna(linha, c.coluna).valor.data() != c.valor.data())
            std::abort();
    }
    if (nome_da_celula(linha.nome_da_folha, linha.numero, linha.celulas.back().coluna).empty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view entrada(reinterpret_cast<const char *>(data), size);
    std::string pacote = entrada.starts_with("PK") ? std::string(entrada) : empacota(entrada);
    identifica_formato(pacote);
    info_pasta info;
    std::string motivo;
    std::uint32_t linhas = 0;
    // Half the inputs take each sheet's first row as its header: no later
    // row of the sheet may then hold a cell right of its last one.
    const bool com_cabecalho = size % 2 == 1;
    std::uint32_t folha = UINT32_MAX, limite = 16384, linhas_da_folha = 0;
    bool ok = le_pasta_de_trabalho(
        pacote,
        [&](const linha_de_celulas &linha) {
            confere_linha(linha, info);
            if (linha.folha != folha) {
                folha = linha.folha;
                limite = 16384;
                linhas_da_folha = 0;
            }
            // A hidden sheet gives its first row only.
            if ((++linhas_da_folha > 1 && linha.folha_oculta) ||
                linha.celulas.back().coluna >= limite)
                std::abort();
            // Enough rows to cover the paths; a repeat count of a million
            // would only cost time.
            if (++linhas >= 2000)
                return resposta_linha::para;
            if (linhas_da_folha == 1 && com_cabecalho) {
                limite = linha.celulas.back().coluna + 1;
                return resposta_linha::ate_a_ultima_coluna;
            }
            return resposta_linha::continua;
        },
        info, motivo);
    if (!ok && motivo.empty())
        std::abort();
    return 0;
}
