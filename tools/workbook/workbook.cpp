#include "workbook/workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <expat.h>
#include <string>
#include <system_error>
#include <unzip.h>
#include <vector>

namespace {

constexpr std::uint64_t limite_absoluto_parte = std::uint64_t{4} << 30; // 4 GiB
constexpr std::uint64_t razao_maxima = 200;
constexpr std::uint32_t max_linhas = 1048576;
constexpr std::uint32_t max_colunas = 16384;
constexpr std::size_t max_texto_celula = std::size_t{1} << 20;
constexpr std::size_t bloco = std::size_t{64} * 1024;

// ---------------------------------------------------------------------------
// The archive, read by minizip from the bytes in memory.

struct memoria_zip {
    std::string_view dados;
    std::uint64_t pos = 0;
    const ao_ler_bytes *ao_ler = nullptr; // told the bytes handed out so far
    std::uint64_t lidos = 0;
};

voidpf abre_memoria(voidpf opaco, const void *, int) {
    return opaco;
}

uLong le_memoria(voidpf, voidpf fluxo, void *destino, uLong tamanho) {
    auto &m = *static_cast<memoria_zip *>(fluxo);
    std::uint64_t resta = m.pos < m.dados.size() ? m.dados.size() - m.pos : 0;
    std::uint64_t n = std::min<std::uint64_t>(resta, tamanho);
    std::memcpy(destino, m.dados.data() + m.pos, n);
    m.pos += n;
    m.lidos += n;
    if (m.ao_ler != nullptr) {
        (*m.ao_ler)(m.lidos);
    }
    return static_cast<uLong>(n);
}

uLong escreve_memoria(voidpf, voidpf, const void *, uLong) {
    return 0;
}

ZPOS64_T posicao_memoria(voidpf, voidpf fluxo) {
    return static_cast<memoria_zip *>(fluxo)->pos;
}

long busca_memoria(voidpf, voidpf fluxo, ZPOS64_T deslocamento, int origem) {
    auto &m = *static_cast<memoria_zip *>(fluxo);
    std::uint64_t base = origem == ZLIB_FILEFUNC_SEEK_SET   ? 0
                         : origem == ZLIB_FILEFUNC_SEEK_CUR ? m.pos
                                                            : m.dados.size();
    if (deslocamento > m.dados.size() || base > m.dados.size() - deslocamento)
        return -1;
    m.pos = base + deslocamento;
    return 0;
}

int fecha_memoria(voidpf, voidpf) {
    return 0;
}
int erro_memoria(voidpf, voidpf) {
    return 0;
}

struct arquivo_zip {
    memoria_zip memoria;
    unzFile zip = nullptr;

    explicit arquivo_zip(std::string_view dados, const ao_ler_bytes *ao_ler = nullptr)
        : memoria{dados, 0, ao_ler} {
        zlib_filefunc64_def funcoes{abre_memoria,  le_memoria,    escreve_memoria, posicao_memoria,
                                    busca_memoria, fecha_memoria, erro_memoria,    &memoria};
        zip = unzOpen2_64("", &funcoes);
    }
    ~arquivo_zip() {
        if (zip)
            unzClose(zip);
    }
    arquivo_zip(const arquivo_zip &) = delete;
    arquivo_zip &operator=(const arquivo_zip &) = delete;

    // Part names are compared without case, as the package format has them.
    bool tem(const std::string &nome) { return unzLocateFile(zip, nome.c_str(), 2) == UNZ_OK; }
};

// Inflates the part `nome` block by block into `consome(dados, tamanho)`,
// which returns false to stop reading (its own reason then stands). The part
// may not inflate past the smaller of 4 GiB and 200 times its compressed
// size: checked against what the directory declares and again against what
// comes out. False with the reason in `motivo` when the part is missing,
// damaged or over the limit; `parou` says the consumer stopped it.
template <class F>
bool le_parte(arquivo_zip &zip, const std::string &nome, F &&consome, std::string &motivo,
              bool &parou) {
    parou = false;
    if (!zip.tem(nome)) {
        motivo = nome + ": parte ausente da pasta de trabalho";
        return false;
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip.zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        motivo = nome + ": arquivo ZIP danificado";
        return false;
    }
    if (info.flag & 1) {
        motivo = nome + ": parte cifrada no ZIP";
        return false;
    }
    std::uint64_t limite = info.compressed_size >= limite_absoluto_parte / razao_maxima
                               ? limite_absoluto_parte
                               : info.compressed_size * razao_maxima;
    std::string acima = nome + ": descompactada passaria de " + std::to_string(limite) +
                        " bytes (o limite é 4 GiB e 200 vezes o tamanho compactado)";
    if (info.uncompressed_size > limite) {
        motivo = acima;
        return false;
    }
    if (unzOpenCurrentFile(zip.zip) != UNZ_OK) {
        motivo = nome + ": arquivo ZIP danificado ou compactação não suportada";
        return false;
    }
    std::vector<char> buffer(bloco);
    std::uint64_t total = 0;
    for (;;) {
        int n = unzReadCurrentFile(zip.zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            unzCloseCurrentFile(zip.zip);
            motivo = nome + ": arquivo ZIP danificado";
            return false;
        }
        total += static_cast<unsigned>(n);
        if (total > limite) {
            unzCloseCurrentFile(zip.zip);
            motivo = acima;
            return false;
        }
        if (n == 0)
            break;
        if (!consome(buffer.data(), static_cast<std::size_t>(n))) {
            unzCloseCurrentFile(zip.zip);
            parou = true;
            return true;
        }
    }
    // The checksum before the end of the data is handed over, so a part cut
    // short is called damaged rather than malformed.
    if (unzCloseCurrentFile(zip.zip) != UNZ_OK) {
        motivo = nome + ": arquivo ZIP danificado (soma de verificação)";
        return false;
    }
    if (!consome(buffer.data(), 0))
        parou = true;
    return true;
}

// ---------------------------------------------------------------------------
// XML through expat, with namespaces: a name reaches the handlers as
// "URI|local", or bare when it has no namespace.

constexpr char separador_ns = '|';

const char *nome_local(const char *nome) {
    const char *barra = std::strrchr(nome, separador_ns);
    return barra ? barra + 1 : nome;
}

bool local_igual(const char *nome, const char *local) {
    return std::strcmp(nome_local(nome), local) == 0;
}

// The value of the attribute `nome` (as expat names it), or null.
const char *atributo(const char **atributos, const char *nome) {
    for (; *atributos; atributos += 2)
        if (std::strcmp(atributos[0], nome) == 0)
            return atributos[1];
    return nullptr;
}

const char *atributo_local(const char **atributos, const char *local) {
    for (; *atributos; atributos += 2)
        if (local_igual(atributos[0], local))
            return atributos[1];
    return nullptr;
}

// What one XML part is read into. A handler stops the parse with `falha`
// (its reason stands, complete) or `encerra` (nothing more is wanted).
struct tratador_xml {
    XML_Parser parser = nullptr;
    std::string erro;
    bool falhou = false;
    bool nomeia_parte = true; // the reason is to be prefixed with the part's name
    bool encerrado = false;
    std::exception_ptr excecao; // thrown by a handler, to be thrown again

    virtual ~tratador_xml() = default;
    virtual void inicio(const char *nome, const char **atributos) = 0;
    virtual void fim(const char *nome) = 0;
    virtual void texto(const char *, int) {}

    void falha(std::string motivo, bool prefixa_parte = true) {
        if (!falhou) {
            falhou = true;
            nomeia_parte = prefixa_parte;
            erro = std::move(motivo);
            XML_StopParser(parser, XML_FALSE);
        }
    }
    void encerra() {
        if (!falhou && !encerrado) {
            encerrado = true;
            XML_StopParser(parser, XML_FALSE);
        }
    }
};

// An exception may not cross expat's C frames: a handler's is kept, the
// parse stopped, and it is thrown again once expat has returned.
template <class F> void sem_excecao(tratador_xml &t, F &&f) {
    if (t.falhou || t.encerrado || t.excecao)
        return;
    try {
        f();
    } catch (...) {
        t.excecao = std::current_exception();
        XML_StopParser(t.parser, XML_FALSE);
    }
}

void XMLCALL ao_iniciar(void *dados, const XML_Char *nome, const XML_Char **atributos) {
    auto &t = *static_cast<tratador_xml *>(dados);
    sem_excecao(t, [&] { t.inicio(nome, atributos); });
}

void XMLCALL ao_terminar(void *dados, const XML_Char *nome) {
    auto &t = *static_cast<tratador_xml *>(dados);
    sem_excecao(t, [&] { t.fim(nome); });
}

void XMLCALL ao_ler_texto(void *dados, const XML_Char *s, int n) {
    auto &t = *static_cast<tratador_xml *>(dados);
    sem_excecao(t, [&] { t.texto(s, n); });
}

// No part of a workbook declares a DOCTYPE or entities; refusing them is
// what keeps entity expansion and external entities out.
void XMLCALL ao_ver_doctype(void *dados, const XML_Char *, const XML_Char *, const XML_Char *,
                            int) {
    auto &t = *static_cast<tratador_xml *>(dados);
    sem_excecao(t, [&] { t.falha("declaração DOCTYPE não é aceita"); });
}

void XMLCALL ao_ver_entidade(void *dados, const XML_Char *, int, const XML_Char *, int,
                             const XML_Char *, const XML_Char *, const XML_Char *,
                             const XML_Char *) {
    auto &t = *static_cast<tratador_xml *>(dados);
    sem_excecao(t, [&] { t.falha("declaração de entidade não é aceita"); });
}

struct parser_xml {
    XML_Parser p;
    parser_xml() : p(XML_ParserCreateNS("UTF-8", separador_ns)) {}
    ~parser_xml() {
        if (p)
            XML_ParserFree(p);
    }
    parser_xml(const parser_xml &) = delete;
    parser_xml &operator=(const parser_xml &) = delete;
};

// Parses the part `nome` into `t`. False with the reason in `motivo`; a
// reason of the handler's own about a cell stands as it is, any other one
// is prefixed with the part's name.
bool le_xml(arquivo_zip &zip, const std::string &nome, tratador_xml &t, std::string &motivo) {
    parser_xml px;
    if (!px.p) {
        motivo = nome + ": memória insuficiente";
        return false;
    }
    t.parser = px.p;
    XML_SetUserData(px.p, &t);
    XML_SetElementHandler(px.p, ao_iniciar, ao_terminar);
    XML_SetCharacterDataHandler(px.p, ao_ler_texto);
    XML_SetStartDoctypeDeclHandler(px.p, ao_ver_doctype);
    XML_SetEntityDeclHandler(px.p, ao_ver_entidade);
    XML_SetParamEntityParsing(px.p, XML_PARAM_ENTITY_PARSING_NEVER);
    auto consome = [&](const char *dados, std::size_t n) {
        if (XML_Parse(px.p, dados, static_cast<int>(n), n == 0) == XML_STATUS_OK)
            return true;
        if (t.excecao)
            std::rethrow_exception(t.excecao);
        if (!t.falhou && !t.encerrado)
            t.falha("XML malformado na linha " + std::to_string(XML_GetCurrentLineNumber(px.p)) +
                    ", coluna " + std::to_string(XML_GetCurrentColumnNumber(px.p) + 1));
        return false;
    };
    bool parou = false;
    if (!le_parte(zip, nome, consome, motivo, parou))
        return false;
    if (t.falhou) {
        motivo = t.nomeia_parte ? nome + ": " + t.erro : t.erro;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Small parsers.

bool le_inteiro_sem_sinal(std::string_view texto, std::uint64_t &valor) {
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return erro == std::errc{} && fim == texto.data() + texto.size() && !texto.empty();
}

bool verdadeiro_xml(const char *v) {
    return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
}

// The column of an A1 reference ("D7" is 3); false when it has no letters
// or lies past the last column.
bool coluna_da_referencia(const char *ref, std::uint32_t &coluna) {
    std::uint64_t n = 0;
    const char *p = ref;
    for (; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p) {
        n = n * 26 + static_cast<unsigned>((*p | 0x20) - 'a' + 1);
        if (n > max_colunas)
            return false;
    }
    if (p == ref)
        return false;
    coluna = static_cast<std::uint32_t>(n - 1);
    return true;
}

std::string letras_da_coluna(std::uint32_t coluna) {
    std::string letras;
    for (std::uint64_t n = std::uint64_t{coluna} + 1; n > 0; n = (n - 1) / 26)
        letras.insert(letras.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letras;
}

// A part name resolved against the folder of the part that names it.
std::string resolve_alvo(const std::string &pasta, std::string_view alvo) {
    std::string caminho =
        alvo.starts_with('/') ? std::string(alvo.substr(1)) : pasta + std::string(alvo);
    std::vector<std::string> partes;
    std::size_t inicio = 0;
    while (inicio <= caminho.size()) {
        std::size_t fim = caminho.find('/', inicio);
        if (fim == std::string::npos)
            fim = caminho.size();
        std::string parte = caminho.substr(inicio, fim - inicio);
        if (parte == "..") {
            if (!partes.empty())
                partes.pop_back();
        } else if (!parte.empty() && parte != ".") {
            partes.push_back(parte);
        }
        inicio = fim + 1;
    }
    std::string resultado;
    for (const auto &p : partes)
        resultado += (resultado.empty() ? "" : "/") + p;
    return resultado;
}

std::string pasta_da_parte(const std::string &parte) {
    std::size_t barra = parte.rfind('/');
    return barra == std::string::npos ? std::string{} : parte.substr(0, barra + 1);
}

// A text of an Office Open XML cell writes the characters XML cannot hold
// (and '_' before such a form) as "_xHHHH_", the UTF-16 unit in hex. Decodes
// them in place in `texto` from `inicio` on (the UTF-8 form of a unit is never
// longer); a form naming half a surrogate pair, or not quite a form, stays as
// it is. The new length from `inicio`.
std::size_t decodifica_escapes(std::string &texto, std::size_t inicio) {
    std::size_t ler = texto.find("_x", inicio);
    if (ler == std::string::npos)
        return texto.size() - inicio;
    std::size_t escrever = ler;
    while (ler < texto.size()) {
        unsigned unidade = 0;
        bool forma = ler + 7 <= texto.size() && texto[ler] == '_' && texto[ler + 1] == 'x' &&
                     texto[ler + 6] == '_';
        for (std::size_t i = 2; forma && i < 6; ++i) {
            char c = texto[ler + i];
            unsigned d = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                         : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                         : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                                : 16;
            forma = d < 16;
            unidade = unidade * 16 + d;
        }
        if (forma && (unidade < 0xD800 || unidade > 0xDFFF)) {
            if (unidade < 0x80) {
                texto[escrever++] = static_cast<char>(unidade);
            } else if (unidade < 0x800) {
                texto[escrever++] = static_cast<char>(0xC0 | unidade >> 6);
                texto[escrever++] = static_cast<char>(0x80 | (unidade & 0x3F));
            } else {
                texto[escrever++] = static_cast<char>(0xE0 | unidade >> 12);
                texto[escrever++] = static_cast<char>(0x80 | (unidade >> 6 & 0x3F));
                texto[escrever++] = static_cast<char>(0x80 | (unidade & 0x3F));
            }
            ler += 7;
        } else {
            texto[escrever++] = texto[ler++];
        }
    }
    texto.resize(escrever);
    return escrever - inicio;
}

// ---------------------------------------------------------------------------
// What the rows are gathered in: the cells of the current row, their texts
// in one buffer reused from row to row, so a cell costs no allocation.

struct celula_em_curso {
    std::uint32_t coluna;
    tipo_celula tipo;
    bool formula;
    bool formato_data;
    bool externo;       // `valor_externo` points outside the buffer (a shared string)
    std::size_t inicio; // in the buffer, or the shared string's start
    std::size_t tamanho;
    const char *valor_externo;
};

struct linha_em_curso {
    std::vector<celula_em_curso> celulas;
    std::vector<celula> publicas;
    std::string texto;

    void limpa() {
        celulas.clear();
        texto.clear();
    }

    const linha_planilha &monta(linha_planilha &linha) {
        publicas.clear();
        for (const auto &c : celulas) {
            std::string_view valor = c.externo
                                         ? std::string_view(c.valor_externo, c.tamanho)
                                         : std::string_view(texto).substr(c.inicio, c.tamanho);
            publicas.push_back(celula{c.coluna, c.tipo, c.formula, c.formato_data, valor});
        }
        linha.celulas = publicas;
        return linha;
    }
};

// What the two sheet readers share: the row gathered so far and its handing
// over to the caller.
struct tratador_de_linhas : tratador_xml {
    const ao_ler_linha &por_linha;
    std::string planilha;
    bool parar_tudo = false; // the caller asked to read no further sheet
    linha_em_curso linha;
    linha_planilha publica;

    explicit tratador_de_linhas(const ao_ler_linha &f, std::string nome = {})
        : por_linha(f), planilha(std::move(nome)) {
        linha.celulas.reserve(64);
        linha.texto.reserve(4096);
    }

    // Hands the row gathered to the caller as row `numero` of the sheet; on
    // `para` the parse stops and no further sheet is read.
    resposta_linha entrega(std::uint64_t numero) {
        publica.planilha = planilha;
        publica.numero = static_cast<std::uint32_t>(numero);
        const resposta_linha r = por_linha(linha.monta(publica));
        if (r == resposta_linha::para) {
            parar_tudo = true;
            encerra();
        }
        return r;
    }
};

constexpr std::string_view um = "1";
constexpr std::string_view zero = "0";

// ---------------------------------------------------------------------------
// Office Open XML.

struct relacao {
    std::string id, tipo, alvo;
};

struct tratador_relacoes : tratador_xml {
    std::vector<relacao> relacoes;
    void inicio(const char *nome, const char **atributos) override {
        if (!local_igual(nome, "Relationship"))
            return;
        const char *id = atributo(atributos, "Id");
        const char *tipo = atributo(atributos, "Type");
        const char *alvo = atributo(atributos, "Target");
        const char *modo = atributo(atributos, "TargetMode");
        if (id && tipo && alvo && !(modo && std::strcmp(modo, "External") == 0))
            relacoes.push_back({id, tipo, alvo});
    }
    void fim(const char *) override {}
};

bool tipo_termina_em(const relacao &r, std::string_view fim) {
    return std::string_view(r.tipo).ends_with(fim);
}

struct planilha_xlsx {
    std::string nome, id;
};

struct tratador_workbook : tratador_xml {
    bool raiz_vista = false;
    bool e_workbook = false;
    bool data1904 = false;
    std::vector<planilha_xlsx> planilhas;
    void inicio(const char *nome, const char **atributos) override {
        if (!raiz_vista) {
            raiz_vista = true;
            e_workbook = local_igual(nome, "workbook");
        }
        if (local_igual(nome, "workbookPr")) {
            data1904 = verdadeiro_xml(atributo(atributos, "date1904"));
        } else if (local_igual(nome, "sheet")) {
            const char *n = atributo(atributos, "name");
            const char *id = atributo_local(atributos, "id");
            if (n && id)
                planilhas.push_back({n, id});
        }
    }
    void fim(const char *) override {}
};

// Whether a number format shows a date or a time: a day, month, year, hour
// or second code outside quoted text, brackets (colours, conditions, elapsed
// time) and escaped characters.
bool formato_e_data(std::string_view codigo) {
    bool aspas = false;
    int colchetes = 0;
    for (std::size_t i = 0; i < codigo.size(); ++i) {
        char c = codigo[i];
        if (aspas) {
            aspas = c != '"';
        } else if (c == '"') {
            aspas = true;
        } else if (c == '[') {
            ++colchetes;
        } else if (c == ']') {
            colchetes = colchetes > 0 ? colchetes - 1 : 0;
        } else if (colchetes > 0) {
            continue;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i; // the next character is a literal, a space or a fill
        } else {
            switch (c | 0x20) {
            case 'd':
            case 'm':
            case 'y':
            case 'h':
            case 's':
                return true;
            default:
                break;
            }
        }
    }
    return false;
}

bool formato_embutido_e_data(std::uint64_t id) {
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

struct tratador_estilos : tratador_xml {
    std::vector<std::pair<std::uint64_t, bool>> formatos; // custom: id, shows a date
    std::vector<bool> estilo_data;                        // per cellXfs index
    bool em_cell_xfs = false;
    std::vector<std::uint64_t> ids_dos_estilos;

    void inicio(const char *nome, const char **atributos) override {
        const char *local = nome_local(nome);
        if (std::strcmp(local, "numFmt") == 0) {
            const char *id = atributo(atributos, "numFmtId");
            const char *codigo = atributo(atributos, "formatCode");
            std::uint64_t n;
            if (id && codigo && le_inteiro_sem_sinal(id, n))
                formatos.emplace_back(n, formato_e_data(codigo));
        } else if (std::strcmp(local, "cellXfs") == 0) {
            em_cell_xfs = true;
        } else if (em_cell_xfs && std::strcmp(local, "xf") == 0) {
            const char *id = atributo(atributos, "numFmtId");
            std::uint64_t n = 0;
            if (!id || !le_inteiro_sem_sinal(id, n))
                n = 0;
            ids_dos_estilos.push_back(n);
        }
    }
    void fim(const char *nome) override {
        if (local_igual(nome, "cellXfs"))
            em_cell_xfs = false;
    }

    void resolve() {
        for (std::uint64_t id : ids_dos_estilos) {
            bool data = formato_embutido_e_data(id);
            for (const auto &[proprio, e_data] : formatos)
                if (proprio == id)
                    data = e_data;
            estilo_data.push_back(data);
        }
    }
};

// The shared strings, one after another in one text. The phonetic runs
// (rPh) are readings shown above the text, not part of it.
struct tratador_textos : tratador_xml {
    std::string todos;
    std::vector<std::size_t> fins; // end of each string in `todos`
    int em_si = 0;
    int em_rph = 0;
    bool em_t = false;
    std::size_t inicio_atual = 0;

    void inicio(const char *nome, const char **) override {
        const char *local = nome_local(nome);
        if (std::strcmp(local, "si") == 0) {
            ++em_si;
            inicio_atual = todos.size();
        } else if (std::strcmp(local, "rPh") == 0) {
            ++em_rph;
        } else if (std::strcmp(local, "t") == 0) {
            em_t = em_si > 0 && em_rph == 0;
        }
    }
    void fim(const char *nome) override {
        const char *local = nome_local(nome);
        if (std::strcmp(local, "si") == 0) {
            if (em_si > 0 && --em_si == 0) {
                if (todos.size() - inicio_atual > max_texto_celula)
                    falha("texto compartilhado passa de 1 MiB");
                decodifica_escapes(todos, inicio_atual);
                fins.push_back(todos.size());
            }
        } else if (std::strcmp(local, "rPh") == 0) {
            em_rph = em_rph > 0 ? em_rph - 1 : 0;
        } else if (std::strcmp(local, "t") == 0) {
            em_t = false;
        }
    }
    void texto(const char *s, int n) override {
        if (em_t)
            todos.append(s, static_cast<std::size_t>(n));
    }
};

struct tratador_planilha_xlsx : tratador_de_linhas {
    const tratador_textos &textos;
    const std::vector<bool> &estilo_data;

    std::uint64_t numero_linha = 0;
    bool em_linha = false;
    std::uint32_t proxima_coluna = 0;

    // The cell being read.
    bool em_celula = false;
    std::uint32_t coluna = 0;
    char tipo = 'n'; // t: n, s, str, inlineStr (i), b, e, d
    bool formato_data = false;
    bool tem_f = false, tem_v = false;
    bool capturando = false;
    int em_is = 0, em_rph = 0;
    std::size_t inicio_valor = 0;

    tratador_planilha_xlsx(const ao_ler_linha &f, const tratador_textos &t,
                           const std::vector<bool> &e, std::string nome)
        : tratador_de_linhas(f, std::move(nome)), textos(t), estilo_data(e) {}

    std::string celula_atual() const {
        return nome_da_celula(planilha, static_cast<std::uint32_t>(numero_linha), coluna);
    }

    void inicio_linha(const char **atributos) {
        const char *r = atributo(atributos, "r");
        std::uint64_t n = numero_linha + 1;
        if (r && (!le_inteiro_sem_sinal(r, n) || n == 0)) {
            falha(planilha + ": número de linha inválido: " + r, false);
            return;
        }
        if (n <= numero_linha) {
            falha(planilha + ": linha " + std::to_string(n) + " fora de ordem", false);
            return;
        }
        if (n > max_linhas) {
            falha(planilha + ": mais de " + std::to_string(max_linhas) + " linhas", false);
            return;
        }
        numero_linha = n;
        em_linha = true;
        proxima_coluna = 0;
        linha.limpa();
    }

    void inicio_celula(const char **atributos) {
        const char *r = atributo(atributos, "r");
        coluna = proxima_coluna;
        if (r && !coluna_da_referencia(r, coluna)) {
            falha(planilha + ": referência de célula inválida: " + r, false);
            return;
        }
        if (coluna < proxima_coluna) {
            falha(celula_atual() + ": célula fora de ordem", false);
            return;
        }
        if (coluna >= max_colunas) {
            falha(planilha + ": mais de " + std::to_string(max_colunas) + " colunas", false);
            return;
        }
        const char *t = atributo(atributos, "t");
        tipo = !t || std::strcmp(t, "n") == 0     ? 'n'
               : std::strcmp(t, "s") == 0         ? 's'
               : std::strcmp(t, "str") == 0       ? 'f'
               : std::strcmp(t, "inlineStr") == 0 ? 'i'
               : std::strcmp(t, "b") == 0         ? 'b'
               : std::strcmp(t, "e") == 0         ? 'e'
               : std::strcmp(t, "d") == 0         ? 'd'
                                                  : '?';
        if (tipo == '?') {
            falha(celula_atual() + ": tipo de célula desconhecido: " + t, false);
            return;
        }
        const char *s = atributo(atributos, "s");
        std::uint64_t estilo = 0;
        formato_data = s && le_inteiro_sem_sinal(s, estilo) && estilo < estilo_data.size() &&
                       estilo_data[estilo];
        em_celula = true;
        tem_f = tem_v = capturando = false;
        em_is = em_rph = 0;
        inicio_valor = linha.texto.size();
    }

    void fim_celula() {
        em_celula = false;
        proxima_coluna = coluna + 1;
        std::size_t tamanho = linha.texto.size() - inicio_valor;
        celula_em_curso c{coluna, tipo_celula::numero, tem_f,   false,
                          false,  inicio_valor,        tamanho, nullptr};
        switch (tipo) {
        case 'n':
            if (tamanho == 0 && tem_f)
                c.tipo = tipo_celula::formula_sem_valor;
            c.formato_data = formato_data;
            break;
        case 's': {
            std::uint64_t indice;
            std::string_view v = std::string_view(linha.texto).substr(inicio_valor);
            if (!le_inteiro_sem_sinal(v, indice) || indice >= textos.fins.size()) {
                falha(celula_atual() + ": índice de texto compartilhado inválido", false);
                return;
            }
            std::size_t de = indice == 0 ? 0 : textos.fins[indice - 1];
            linha.texto.resize(inicio_valor);
            c = celula_em_curso{coluna,
                                tipo_celula::texto,
                                tem_f,
                                false,
                                true,
                                de,
                                textos.fins[indice] - de,
                                textos.todos.data() + de};
            break;
        }
        case 'f':
            // No value is a formula without its result only where there is a formula.
            c.tipo = !tem_v && tem_f ? tipo_celula::formula_sem_valor : tipo_celula::texto;
            c.tamanho = decodifica_escapes(linha.texto, inicio_valor);
            break;
        case 'i':
            c.tipo = tipo_celula::texto;
            c.tamanho = decodifica_escapes(linha.texto, inicio_valor);
            break;
        case 'b': {
            std::string_view v = std::string_view(linha.texto).substr(inicio_valor);
            if (tamanho == 0 && tem_f) {
                c.tipo = tipo_celula::formula_sem_valor;
                break;
            }
            if (v != um && v != zero) {
                falha(celula_atual() + ": valor lógico inválido", false);
                return;
            }
            const char *constante = v == um ? um.data() : zero.data();
            linha.texto.resize(inicio_valor);
            c = celula_em_curso{coluna, tipo_celula::booleano, tem_f, false, true, 0, 1, constante};
            break;
        }
        case 'e':
            c.tipo = tipo_celula::erro;
            break;
        case 'd':
            c.tipo = tamanho == 0 && tem_f ? tipo_celula::formula_sem_valor : tipo_celula::data;
            break;
        }
        if (c.tamanho == 0 && c.tipo != tipo_celula::formula_sem_valor) {
            linha.texto.resize(inicio_valor);
            return; // nothing in it
        }
        if (c.tipo == tipo_celula::formula_sem_valor) {
            linha.texto.resize(inicio_valor);
            c.tamanho = 0;
        }
        linha.celulas.push_back(c);
    }

    void fim_linha() {
        em_linha = false;
        if (linha.celulas.empty())
            return;
        if (entrega(numero_linha) == resposta_linha::proxima_planilha) {
            encerra(); // this sheet's part is read no further
        }
    }

    void inicio(const char *nome, const char **atributos) override {
        const char *local = nome_local(nome);
        if (em_celula) {
            if (std::strcmp(local, "v") == 0) {
                tem_v = true;
                capturando = tipo != 'i';
            } else if (std::strcmp(local, "f") == 0) {
                tem_f = true;
            } else if (std::strcmp(local, "is") == 0) {
                ++em_is;
            } else if (std::strcmp(local, "rPh") == 0) {
                ++em_rph;
            } else if (std::strcmp(local, "t") == 0) {
                capturando = tipo == 'i' && em_is > 0 && em_rph == 0;
            }
        } else if (std::strcmp(local, "c") == 0) {
            if (em_linha)
                inicio_celula(atributos);
        } else if (std::strcmp(local, "row") == 0) {
            inicio_linha(atributos);
        }
    }

    void fim(const char *nome) override {
        const char *local = nome_local(nome);
        if (em_celula) {
            if (std::strcmp(local, "c") == 0)
                fim_celula();
            else if (std::strcmp(local, "v") == 0 || std::strcmp(local, "t") == 0)
                capturando = false;
            else if (std::strcmp(local, "is") == 0)
                em_is = em_is > 0 ? em_is - 1 : 0;
            else if (std::strcmp(local, "rPh") == 0)
                em_rph = em_rph > 0 ? em_rph - 1 : 0;
        } else if (std::strcmp(local, "row") == 0 && em_linha) {
            fim_linha();
        }
    }

    void texto(const char *s, int n) override {
        if (!capturando)
            return;
        linha.texto.append(s, static_cast<std::size_t>(n));
        if (linha.texto.size() - inicio_valor > max_texto_celula)
            falha(celula_atual() + ": célula com mais de 1 MiB de texto", false);
    }
};

bool le_relacoes(arquivo_zip &zip, const std::string &parte, std::vector<relacao> &relacoes,
                 std::string &motivo) {
    std::string pasta = pasta_da_parte(parte);
    std::string nome = pasta + "_rels/" + parte.substr(pasta.size()) + ".rels";
    tratador_relacoes t;
    if (!le_xml(zip, nome, t, motivo))
        return false;
    for (auto &r : t.relacoes)
        r.alvo = resolve_alvo(pasta, r.alvo);
    relacoes = std::move(t.relacoes);
    return true;
}

bool le_xlsx(arquivo_zip &zip, const ao_ler_linha &por_linha, info_pasta &info,
             std::string &motivo) {
    std::vector<relacao> raiz;
    if (!le_relacoes(zip, "", raiz, motivo))
        return false;
    std::string livro;
    for (const auto &r : raiz)
        if (tipo_termina_em(r, "/officeDocument"))
            livro = r.alvo;
    if (livro.empty()) {
        motivo = "_rels/.rels: não indica o documento principal";
        return false;
    }
    tratador_workbook wb;
    if (!le_xml(zip, livro, wb, motivo))
        return false;
    if (!wb.e_workbook) {
        motivo = livro + ": não é uma pasta de trabalho (o arquivo é outro documento do Office)";
        return false;
    }
    info.datas = wb.data1904 ? sistema_datas::d1904 : sistema_datas::d1900;
    std::vector<relacao> relacoes;
    if (!le_relacoes(zip, livro, relacoes, motivo))
        return false;

    tratador_estilos estilos;
    tratador_textos textos;
    for (const auto &r : relacoes) {
        if (tipo_termina_em(r, "/styles") && !le_xml(zip, r.alvo, estilos, motivo))
            return false;
        if (tipo_termina_em(r, "/sharedStrings") && !le_xml(zip, r.alvo, textos, motivo))
            return false;
    }
    estilos.resolve();

    for (const auto &p : wb.planilhas) {
        const relacao *alvo = nullptr;
        for (const auto &r : relacoes)
            if (r.id == p.id)
                alvo = &r;
        if (!alvo) {
            motivo = livro + ": a planilha " + p.nome + " não tem parte";
            return false;
        }
        if (!tipo_termina_em(*alvo, "/worksheet"))
            continue; // a chart sheet or a dialog sheet holds no cells
        tratador_planilha_xlsx t(por_linha, textos, estilos.estilo_data, p.nome);
        if (!le_xml(zip, alvo->alvo, t, motivo))
            return false;
        if (t.parar_tudo)
            return true;
    }
    return true;
}

// ---------------------------------------------------------------------------
// OpenDocument.

#define NS_OFFICE "urn:oasis:names:tc:opendocument:xmlns:office:1.0|"
#define NS_TABLE "urn:oasis:names:tc:opendocument:xmlns:table:1.0|"
#define NS_TEXT "urn:oasis:names:tc:opendocument:xmlns:text:1.0|"
#define NS_CALCEXT "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0|"

constexpr std::string_view tipo_mime_ods = "application/vnd.oasis.opendocument.spreadsheet";

bool igual(const char *a, const char *b) {
    return std::strcmp(a, b) == 0;
}

struct tratador_ods : tratador_de_linhas {
    info_pasta &info;

    bool pulando_planilha = false;
    bool em_tabela = false;
    int ignorando = 0; // depth inside an annotation or a table within a cell

    std::uint64_t numero_linha = 0; // rows before the current one
    std::uint64_t repete_linha = 1;
    bool em_linha = false;
    std::uint64_t coluna = 0;

    bool em_celula = false;
    bool coberta = false;
    std::uint64_t repete_coluna = 1;
    celula_em_curso atual{};
    bool captura_paragrafos = false; // the value is the cell's text
    int paragrafos = 0;
    bool em_paragrafo = false;

    tratador_ods(const ao_ler_linha &f, info_pasta &i) : tratador_de_linhas(f), info(i) {}

    std::string celula_atual() const {
        return nome_da_celula(
            planilha, static_cast<std::uint32_t>(numero_linha + 1),
            static_cast<std::uint32_t>(std::min<std::uint64_t>(coluna, max_colunas)));
    }

    static std::uint64_t repeticao(const char *valor) {
        std::uint64_t n = 1;
        if (!valor || !le_inteiro_sem_sinal(valor, n) || n == 0)
            return 1;
        // Past the sheet's size every count has the same effect; the cap
        // keeps the sums of counts from wrapping.
        return std::min<std::uint64_t>(n, std::uint64_t{1} << 32);
    }

    void acrescenta(std::string_view s) {
        linha.texto.append(s);
        if (linha.texto.size() - atual.inicio > max_texto_celula)
            falha(celula_atual() + ": célula com mais de 1 MiB de texto", false);
    }

    void inicio_celula(const char **atributos, bool e_coberta) {
        em_celula = true;
        coberta = e_coberta;
        repete_coluna = repeticao(atributo(atributos, NS_TABLE "number-columns-repeated"));
        paragrafos = 0;
        em_paragrafo = false;
        captura_paragrafos = false;
        atual = celula_em_curso{
            static_cast<std::uint32_t>(std::min<std::uint64_t>(coluna, max_colunas)),
            tipo_celula::vazia,
            false,
            false,
            false,
            linha.texto.size(),
            0,
            nullptr};
        if (coberta)
            return; // what a merge covers is not shown
        const char *tipo = atributo(atributos, NS_OFFICE "value-type");
        const char *tipo_calc = atributo(atributos, NS_CALCEXT "value-type");
        atual.formula = atributo(atributos, NS_TABLE "formula") != nullptr;
        const char *valor = nullptr;
        if (tipo_calc && igual(tipo_calc, "error")) {
            atual.tipo = tipo_celula::erro;
            captura_paragrafos = true;
        } else if (!tipo) {
            atual.tipo = atual.formula ? tipo_celula::formula_sem_valor : tipo_celula::texto;
            captura_paragrafos = !atual.formula;
        } else if (igual(tipo, "float") || igual(tipo, "percentage") || igual(tipo, "currency")) {
            atual.tipo = tipo_celula::numero;
            valor = atributo(atributos, NS_OFFICE "value");
        } else if (igual(tipo, "date")) {
            atual.tipo = tipo_celula::data;
            valor = atributo(atributos, NS_OFFICE "date-value");
        } else if (igual(tipo, "boolean")) {
            const char *b = atributo(atributos, NS_OFFICE "boolean-value");
            if (!b || !(igual(b, "true") || igual(b, "false"))) {
                falha(celula_atual() + ": valor lógico inválido", false);
                return;
            }
            atual.tipo = tipo_celula::booleano;
            valor = igual(b, "true") ? "1" : "0";
        } else if (igual(tipo, "string")) {
            atual.tipo = tipo_celula::texto;
            valor = atributo(atributos, NS_OFFICE "string-value");
            captura_paragrafos = valor == nullptr;
        } else {
            // A time of day or another kind: what the cell shows.
            atual.tipo = tipo_celula::texto;
            captura_paragrafos = true;
        }
        if (!captura_paragrafos && atual.tipo != tipo_celula::formula_sem_valor) {
            if (!valor) {
                falha(celula_atual() + ": célula sem o seu valor", false);
                return;
            }
            acrescenta(valor);
        }
    }

    void fim_celula() {
        em_celula = false;
        std::uint64_t fim = coluna + repete_coluna;
        atual.tamanho = linha.texto.size() - atual.inicio;
        bool tem_algo = atual.tipo == tipo_celula::formula_sem_valor ||
                        (atual.tipo != tipo_celula::vazia && atual.tamanho > 0);
        if (tem_algo) {
            if (fim > max_colunas) {
                falha(planilha + ": mais de " + std::to_string(max_colunas) + " colunas", false);
                return;
            }
            for (std::uint64_t c = coluna; c < fim; ++c) {
                atual.coluna = static_cast<std::uint32_t>(c);
                linha.celulas.push_back(atual);
            }
        } else {
            linha.texto.resize(atual.inicio);
        }
        coluna = fim;
    }

    void fim_linha() {
        em_linha = false;
        if (linha.celulas.empty() || pulando_planilha) {
            numero_linha += repete_linha;
            return;
        }
        for (std::uint64_t i = 0; i < repete_linha; ++i) {
            if (numero_linha + 1 > max_linhas) {
                falha(planilha + ": mais de " + std::to_string(max_linhas) + " linhas", false);
                return;
            }
            const resposta_linha r = entrega(++numero_linha);
            if (r == resposta_linha::para) {
                return;
            }
            if (r == resposta_linha::proxima_planilha) {
                // The sheets of a workbook are one part: the rest of this
                // one is skipped, not the parse.
                pulando_planilha = true;
                numero_linha += repete_linha - i - 1;
                return;
            }
        }
    }

    void inicio(const char *nome, const char **atributos) override {
        if (ignorando > 0) {
            ++ignorando;
            return;
        }
        if (em_celula) {
            if (igual(nome, NS_OFFICE "annotation") || igual(nome, NS_TABLE "table")) {
                ignorando = 1;
            } else if (!captura_paragrafos) {
                return;
            } else if (igual(nome, NS_TEXT "p") || igual(nome, NS_TEXT "h")) {
                if (paragrafos++ > 0)
                    acrescenta("\n");
                em_paragrafo = true;
            } else if (em_paragrafo && igual(nome, NS_TEXT "s")) {
                std::uint64_t n = repeticao(atributo(atributos, NS_TEXT "c"));
                if (n > max_texto_celula) {
                    falha(celula_atual() + ": célula com mais de 1 MiB de texto", false);
                    return;
                }
                acrescenta(std::string(n, ' '));
            } else if (em_paragrafo && igual(nome, NS_TEXT "tab")) {
                acrescenta("\t");
            } else if (em_paragrafo && igual(nome, NS_TEXT "line-break")) {
                acrescenta("\n");
            }
            return;
        }
        if (igual(nome, NS_TABLE "table")) {
            const char *n = atributo(atributos, NS_TABLE "name");
            planilha = n ? n : "";
            pulando_planilha = false;
            em_tabela = true;
            numero_linha = 0;
        } else if (!em_tabela) {
            return;
        } else if (igual(nome, NS_TABLE "table-row")) {
            em_linha = true;
            repete_linha = repeticao(atributo(atributos, NS_TABLE "number-rows-repeated"));
            coluna = 0;
            linha.limpa();
        } else if (em_linha && igual(nome, NS_TABLE "table-cell")) {
            inicio_celula(atributos, false);
        } else if (em_linha && igual(nome, NS_TABLE "covered-table-cell")) {
            inicio_celula(atributos, true);
        }
    }

    void fim(const char *nome) override {
        if (ignorando > 0) {
            --ignorando;
            return;
        }
        if (em_celula) {
            if (igual(nome, NS_TABLE "table-cell") || igual(nome, NS_TABLE "covered-table-cell"))
                fim_celula();
            else if (igual(nome, NS_TEXT "p") || igual(nome, NS_TEXT "h"))
                em_paragrafo = false;
            return;
        }
        if (igual(nome, NS_TABLE "table-row") && em_linha)
            fim_linha();
        else if (igual(nome, NS_TABLE "table"))
            em_tabela = false;
    }

    void texto(const char *s, int n) override {
        if (em_celula && em_paragrafo && ignorando == 0 && captura_paragrafos)
            acrescenta(std::string_view(s, static_cast<std::size_t>(n)));
    }
};

bool le_ods(arquivo_zip &zip, const ao_ler_linha &por_linha, info_pasta &info,
            std::string &motivo) {
    tratador_ods t(por_linha, info);
    return le_xml(zip, "content.xml", t, motivo);
}

// The mimetype part of an OpenDocument file names its kind.
bool le_tipo_mime(arquivo_zip &zip, std::string &tipo, std::string &motivo) {
    bool parou = false;
    auto consome = [&](const char *dados, std::size_t n) {
        tipo.append(dados, n);
        return tipo.size() <= 256;
    };
    return le_parte(zip, "mimetype", consome, motivo, parou);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
data_civil data_dos_dias(std::int64_t z) {
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(d), static_cast<int>(m), static_cast<int>(y + (m <= 2))};
}

bool bissexto(int ano) {
    return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
}

int dias_do_mes(int mes, int ano) {
    static constexpr int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return mes == 2 && bissexto(ano) ? 29 : dias[mes - 1];
}

bool digitos(std::string_view s, int &valor) {
    valor = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        valor = valor * 10 + (c - '0');
    }
    return !s.empty();
}

// "AAAA-MM-DD", alone or followed by a time of 00:00:00 (fraction of zeros
// and a "Z" allowed).
bool data_iso(std::string_view v, data_civil &data, std::string &motivo) {
    if (v.size() < 10 || v[4] != '-' || v[7] != '-' || !digitos(v.substr(0, 4), data.ano) ||
        !digitos(v.substr(5, 2), data.mes) || !digitos(v.substr(8, 2), data.dia) || data.mes < 1 ||
        data.mes > 12 || data.dia < 1 || data.dia > dias_do_mes(data.mes, data.ano)) {
        motivo = "data inválida: " + std::string(v);
        return false;
    }
    std::string_view hora = v.substr(10);
    if (hora.empty())
        return true;
    if (hora.ends_with('Z'))
        hora.remove_suffix(1);
    bool meia_noite = hora.starts_with("T00:00:00");
    if (meia_noite) {
        std::string_view resto = hora.substr(9);
        if (!resto.empty())
            meia_noite = resto[0] == '.' && resto.size() > 1 &&
                         resto.find_first_not_of('0', 1) == std::string_view::npos;
    }
    if (!meia_noite) {
        motivo = "a data tem hora: " + std::string(v);
        return false;
    }
    return true;
}

bool data_serial(std::string_view v, sistema_datas sistema, data_civil &data, std::string &motivo) {
    double serial = 0;
    auto [fim, erro] = std::from_chars(v.data(), v.data() + v.size(), serial);
    if (erro != std::errc{} || fim != v.data() + v.size() || !std::isfinite(serial)) {
        motivo = "número de data inválido: " + std::string(v);
        return false;
    }
    if (serial < 0 || serial != std::floor(serial)) {
        motivo = "número de data negativo ou com hora: " + std::string(v);
        return false;
    }
    if (sistema == sistema_datas::d1900 && serial < 61) {
        motivo = "número de data anterior a 01/03/1900, ambíguo: " + std::string(v);
        return false;
    }
    // 1900 system: from day 61 (01/03/1900) on, days since 30/12/1899, which
    // is 25569 days before 01/01/1970; 1904 system: days since 01/01/1904,
    // 24107 days before 01/01/1970.
    if (serial > 3e6) {
        motivo = "data depois do ano 9999: " + std::string(v);
        return false;
    }
    auto dias = static_cast<std::int64_t>(serial);
    data = data_dos_dias(sistema == sistema_datas::d1900 ? dias - 25569 : dias - 24107);
    if (data.ano > 9999) {
        motivo = "data depois do ano 9999: " + std::string(v);
        return false;
    }
    return true;
}

} // namespace

bool le_pasta_de_trabalho(std::string_view dados, const ao_ler_linha &por_linha, info_pasta &info,
                          std::string &motivo, const ao_ler_bytes &ao_ler) {
    info = info_pasta{};
    arquivo_zip zip(dados, ao_ler ? &ao_ler : nullptr);
    if (!zip.zip) {
        motivo = "arquivo ZIP danificado ou incompleto";
        return false;
    }
    if (zip.tem("[Content_Types].xml")) {
        info.tipo = tipo_pasta::xlsx;
        return le_xlsx(zip, por_linha, info, motivo);
    }
    if (zip.tem("mimetype")) {
        std::string tipo;
        if (!le_tipo_mime(zip, tipo, motivo))
            return false;
        if (tipo != tipo_mime_ods) {
            motivo = "é um documento OpenDocument mas não uma planilha";
            return false;
        }
        info.tipo = tipo_pasta::ods;
        return le_ods(zip, por_linha, info, motivo);
    }
    motivo = "arquivo ZIP que não é uma pasta de trabalho .xlsx nem .ods";
    return false;
}

celula celula_na_coluna(const linha_planilha &linha, std::uint32_t coluna) {
    auto it = std::lower_bound(linha.celulas.begin(), linha.celulas.end(), coluna,
                               [](const celula &c, std::uint32_t col) { return c.coluna < col; });
    if (it != linha.celulas.end() && it->coluna == coluna)
        return *it;
    celula vazia;
    vazia.coluna = coluna;
    return vazia;
}

std::string nome_da_celula(std::string_view planilha, std::uint32_t linha, std::uint32_t coluna) {
    bool simples = !planilha.empty();
    for (char c : planilha)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_'))
            simples = false;
    std::string nome;
    if (simples) {
        nome = planilha;
    } else {
        nome = "'";
        for (char c : planilha)
            nome += c == '\'' ? std::string("''") : std::string(1, c);
        nome += "'";
    }
    return nome + "!" + letras_da_coluna(coluna) + std::to_string(linha);
}

bool data_da_celula(const celula &c, sistema_datas sistema, data_civil &data, std::string &motivo) {
    if (c.tipo == tipo_celula::data)
        return data_iso(c.valor, data, motivo);
    if (c.tipo == tipo_celula::numero && c.formato_data)
        return data_serial(c.valor, sistema, data, motivo);
    motivo = "a célula não é uma data";
    return false;
}
