#include "workbook/ods_sheets.h"

#include "workbook/sheet_rows.h"
#include "workbook/xml_parser.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace pasta_de_trabalho {

namespace {

#define NS_OFFICE "urn:oasis:names:tc:opendocument:xmlns:office:1.0|"
#define NS_STYLE "urn:oasis:names:tc:opendocument:xmlns:style:1.0|"
#define NS_TABLE "urn:oasis:names:tc:opendocument:xmlns:table:1.0|"
#define NS_TEXT "urn:oasis:names:tc:opendocument:xmlns:text:1.0|"
#define NS_DRAW "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0|"
#define NS_DR3D "urn:oasis:names:tc:opendocument:xmlns:dr3d:1.0|"
#define NS_CALCEXT "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0|"

bool igual(const char *a, const char *b) {
    return std::strcmp(a, b) == 0;
}

bool no_espaco(const char *nome, std::string_view espaco) {
    return std::string_view(nome).starts_with(espaco);
}

std::uint64_t repeticao(const char *valor) {
    std::uint64_t n = 1;
    if (!valor || !le_inteiro_sem_sinal(valor, n) || n == 0)
        return 1;
    // Past the sheet's size every count has the same effect; the cap keeps
    // the sums of counts from wrapping.
    return std::min<std::uint64_t>(n, std::uint64_t{1} << 32);
}

// The table styles that hide a sheet (table:display="false" in their
// table properties), from the automatic styles before the sheets.
struct estilos_de_tabela {
    std::unordered_set<std::string> ocultos;
    std::string em_curso; // the table style being read, or empty

    void inicio(const char *nome, const char **atributos) {
        if (igual(nome, NS_STYLE "style")) {
            const char *familia = atributo(atributos, NS_STYLE "family");
            const char *n = atributo(atributos, NS_STYLE "name");
            em_curso = familia && n && igual(familia, "table") ? n : "";
        } else if (!em_curso.empty() && igual(nome, NS_STYLE "table-properties")) {
            const char *mostra = atributo(atributos, NS_TABLE "display");
            if (mostra && igual(mostra, "false"))
                ocultos.insert(em_curso);
        }
    }
    void fim(const char *nome) {
        if (igual(nome, NS_STYLE "style"))
            em_curso.clear();
    }
    bool oculta(const char *estilo) const { return estilo && ocultos.count(estilo) > 0; }
};

// How a cell's value is stored, by its office:value-type.
struct valor_da_celula {
    tipo_celula tipo = tipo_celula::vazia;
    const char *valor = nullptr; // the value from an attribute, or null
    bool dos_paragrafos = false; // the value is the cell's text
    bool invalido = false;       // a boolean that is neither true nor false
};

valor_da_celula valor_numero(const char **atributos) {
    return {tipo_celula::numero, atributo(atributos, NS_OFFICE "value")};
}

valor_da_celula valor_data(const char **atributos) {
    return {tipo_celula::data, atributo(atributos, NS_OFFICE "date-value")};
}

valor_da_celula valor_booleano(const char **atributos) {
    const char *b = atributo(atributos, NS_OFFICE "boolean-value");
    if (!b || !(igual(b, "true") || igual(b, "false")))
        return {tipo_celula::booleano, nullptr, false, true};
    return {tipo_celula::booleano, igual(b, "true") ? "1" : "0"};
}

valor_da_celula valor_texto(const char **atributos) {
    const char *v = atributo(atributos, NS_OFFICE "string-value");
    return {tipo_celula::texto, v, v == nullptr};
}

// The value of a cell that is no merge's cover, by its type: an error
// (LibreOffice's calcext type), none (a text, or a formula without its
// result), a number, a date, a boolean, a string, and any other kind (a
// time of day) as the text the cell shows.
valor_da_celula valor_pelo_tipo(const char **atributos, bool formula) {
    const char *tipo = atributo(atributos, NS_OFFICE "value-type");
    const char *tipo_calc = atributo(atributos, NS_CALCEXT "value-type");
    if (tipo_calc && igual(tipo_calc, "error"))
        return {tipo_celula::erro, nullptr, true};
    if (!tipo)
        return formula ? valor_da_celula{tipo_celula::formula_sem_valor}
                       : valor_da_celula{tipo_celula::texto, nullptr, true};
    if (igual(tipo, "float") || igual(tipo, "percentage") || igual(tipo, "currency"))
        return valor_numero(atributos);
    if (igual(tipo, "date"))
        return valor_data(atributos);
    if (igual(tipo, "boolean"))
        return valor_booleano(atributos);
    if (igual(tipo, "string"))
        return valor_texto(atributos);
    return {tipo_celula::texto, nullptr, true};
}

// The text of a cell from its own paragraphs: spaces, tabs and line breaks
// as they stand, paragraphs joined by line breaks. What the cell holds
// besides its text is passed over whole: an annotation, a table within it,
// and frames, shapes and images anchored to it (their own paragraphs are
// theirs, not the cell's).
struct paragrafos_da_celula {
    int ignorando = 0; // depth inside what is passed over
    int paragrafos = 0;
    bool em_paragrafo = false;

    void comeca() { *this = paragrafos_da_celula{}; }

    static bool passa_por_cima(const char *nome) {
        return igual(nome, NS_OFFICE "annotation") || igual(nome, NS_TABLE "table") ||
               no_espaco(nome, NS_DRAW) || no_espaco(nome, NS_DR3D);
    }

    // What an element inside the cell adds to its text (`espacos` the spaces
    // of a text:s, which may be many); false when it adds nothing.
    bool inicio(const char *nome, const char **atributos, std::string_view &texto,
                std::uint64_t &espacos) {
        espacos = 0;
        if (ignorando > 0 || passa_por_cima(nome)) {
            ++ignorando;
            return false;
        }
        if (igual(nome, NS_TEXT "p") || igual(nome, NS_TEXT "h")) {
            em_paragrafo = true;
            texto = paragrafos++ > 0 ? "\n" : "";
            return paragrafos > 1;
        }
        if (!em_paragrafo)
            return false;
        if (igual(nome, NS_TEXT "s")) {
            espacos = repeticao(atributo(atributos, NS_TEXT "c"));
            texto = {};
            return true;
        }
        texto = igual(nome, NS_TEXT "tab") ? "\t" : igual(nome, NS_TEXT "line-break") ? "\n" : "";
        return !texto.empty();
    }

    void fim(const char *nome) {
        if (ignorando > 0)
            --ignorando;
        else if (igual(nome, NS_TEXT "p") || igual(nome, NS_TEXT "h"))
            em_paragrafo = false;
    }

    bool no_texto() const { return em_paragrafo && ignorando == 0; }
};

struct tratador_ods : tratador_de_linhas {
    estilos_de_tabela estilos;
    std::uint32_t folhas_vistas = 0;
    bool pulando_folha = false;
    bool em_tabela = false;

    std::uint64_t numero_linha = 0; // rows before the current one
    std::uint64_t repete_linha = 1;
    bool em_linha = false;
    std::uint64_t coluna = 0;

    bool em_celula = false;
    std::uint64_t repete_coluna = 1;
    celula_em_curso atual{};
    bool captura_paragrafos = false; // the value is the cell's text
    paragrafos_da_celula paragrafos;

    explicit tratador_ods(const ao_ler_linha &f) : tratador_de_linhas(f) {}

    std::uint32_t coluna_limitada() const {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(coluna, max_colunas));
    }

    bool acrescenta(std::string_view s) {
        return acrescenta_texto(s, atual.inicio, numero_linha + 1, coluna_limitada());
    }

    void inicio_celula(const char **atributos, bool coberta) {
        em_celula = true;
        repete_coluna = repeticao(atributo(atributos, NS_TABLE "number-columns-repeated"));
        paragrafos.comeca();
        captura_paragrafos = false;
        atual = celula_em_curso{coluna_limitada(),
                                tipo_celula::vazia,
                                false,
                                false,
                                false,
                                linha.texto.size(),
                                0,
                                nullptr};
        // What a merge covers is not shown; what lies right of the header's
        // last column is not wanted.
        if (coberta || coluna >= limite_colunas)
            return;
        atual.formula = atributo(atributos, NS_TABLE "formula") != nullptr;
        const valor_da_celula v = valor_pelo_tipo(atributos, atual.formula);
        if (v.invalido)
            return falha(nome_da_celula(nome_da_folha, static_cast<std::uint32_t>(numero_linha + 1),
                                        coluna_limitada()) +
                             ": valor lógico inválido",
                         false);
        atual.tipo = v.tipo;
        captura_paragrafos = v.dos_paragrafos;
        if (captura_paragrafos || atual.tipo == tipo_celula::formula_sem_valor)
            return;
        if (!v.valor)
            return falha(nome_da_celula(nome_da_folha, static_cast<std::uint32_t>(numero_linha + 1),
                                        coluna_limitada()) +
                             ": célula sem o seu valor",
                         false);
        acrescenta(v.valor);
    }

    void fim_celula() {
        em_celula = false;
        const std::uint64_t fim = coluna + repete_coluna;
        atual.tamanho = linha.texto.size() - atual.inicio;
        const bool tem_algo = atual.tipo == tipo_celula::formula_sem_valor ||
                              (atual.tipo != tipo_celula::vazia && atual.tamanho > 0);
        if (!tem_algo) {
            linha.texto.resize(atual.inicio);
        } else if (fim > max_colunas) {
            return falha(nome_da_folha + ": mais de " + std::to_string(max_colunas) + " colunas",
                         false);
        } else {
            // A repeat is expanded only up to the header's last column.
            for (std::uint64_t c = coluna; c < std::min<std::uint64_t>(fim, limite_colunas); ++c) {
                atual.coluna = static_cast<std::uint32_t>(c);
                linha.celulas.push_back(atual);
            }
        }
        coluna = fim;
    }

    void fim_linha() {
        em_linha = false;
        if (linha.celulas.empty() || pulando_folha) {
            numero_linha += repete_linha; // empty rows cost nothing, however many
            return;
        }
        if (numero_linha + repete_linha > max_linhas)
            return falha(nome_da_folha + ": mais de " + std::to_string(max_linhas) + " linhas",
                         false);
        for (std::uint64_t i = 0; i < repete_linha; ++i) {
            const resposta_linha r = entrega(++numero_linha);
            if (r == resposta_linha::para)
                return;
            if (r == resposta_linha::proxima_folha) {
                // The sheets of a workbook are one part: the rest of this
                // one is skipped, not the parse.
                pulando_folha = true;
                numero_linha += repete_linha - i - 1;
                return;
            }
        }
    }

    void inicio_na_celula(const char *nome, const char **atributos) {
        std::string_view texto;
        std::uint64_t espacos = 0;
        if (!paragrafos.inicio(nome, atributos, texto, espacos) || !captura_paragrafos)
            return;
        if (espacos > max_texto_celula)
            return falha(nome_da_celula(nome_da_folha, static_cast<std::uint32_t>(numero_linha + 1),
                                        coluna_limitada()) +
                             ": célula com mais de 1 MiB de texto",
                         false);
        if (espacos > 0)
            acrescenta(std::string(espacos, ' '));
        else
            acrescenta(texto);
    }

    void inicio_tabela(const char **atributos) {
        const char *n = atributo(atributos, NS_TABLE "name");
        comeca_folha(n ? n : "", folhas_vistas++,
                     estilos.oculta(atributo(atributos, NS_TABLE "style-name")));
        pulando_folha = false;
        em_tabela = true;
        numero_linha = 0;
    }

    void inicio(const char *nome, const char **atributos) override {
        if (em_celula)
            return inicio_na_celula(nome, atributos);
        if (igual(nome, NS_TABLE "table")) {
            inicio_tabela(atributos);
        } else if (!em_tabela) {
            estilos.inicio(nome, atributos);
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
        if (em_celula && paragrafos.ignorando == 0 &&
            (igual(nome, NS_TABLE "table-cell") || igual(nome, NS_TABLE "covered-table-cell")))
            fim_celula();
        else if (em_celula)
            paragrafos.fim(nome);
        else if (igual(nome, NS_TABLE "table-row") && em_linha)
            fim_linha();
        else if (igual(nome, NS_TABLE "table"))
            em_tabela = false;
        else if (!em_tabela)
            estilos.fim(nome);
    }

    void texto(const char *s, int n) override {
        if (em_celula && captura_paragrafos && paragrafos.no_texto())
            acrescenta(std::string_view(s, static_cast<std::size_t>(n)));
    }
};

} // namespace

bool le_ods(arquivo_zip &zip, const ao_ler_linha &por_linha, info_pasta &, std::string &motivo) {
    tratador_ods t(por_linha);
    return le_xml(zip, "content.xml", t, motivo);
}

bool le_tipo_mime(arquivo_zip &zip, std::string &tipo, std::string &motivo) {
    bool parou = false;
    auto consome = [&](const char *dados, std::size_t n) {
        tipo.append(dados, n);
        return tipo.size() <= 256;
    };
    return le_parte(zip, "mimetype", consome, motivo, parou);
}

} // namespace pasta_de_trabalho
