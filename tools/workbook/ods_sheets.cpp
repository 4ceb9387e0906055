#include "workbook/ods_sheets.h"

#include "workbook/sheet_rows.h"
#include "workbook/xml_parser.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace pasta_de_trabalho {

namespace {

#define NS_OFFICE "urn:oasis:names:tc:opendocument:xmlns:office:1.0|"
#define NS_TABLE "urn:oasis:names:tc:opendocument:xmlns:table:1.0|"
#define NS_TEXT "urn:oasis:names:tc:opendocument:xmlns:text:1.0|"
#define NS_CALCEXT "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0|"

bool igual(const char *a, const char *b) {
    return std::strcmp(a, b) == 0;
}

struct tratador_ods : tratador_de_linhas {
    info_pasta &info;

    bool pulando_folha = false;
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
            nome_da_folha, static_cast<std::uint32_t>(numero_linha + 1),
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
                falha(nome_da_folha + ": mais de " + std::to_string(max_colunas) + " colunas",
                      false);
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
        if (linha.celulas.empty() || pulando_folha) {
            numero_linha += repete_linha;
            return;
        }
        for (std::uint64_t i = 0; i < repete_linha; ++i) {
            if (numero_linha + 1 > max_linhas) {
                falha(nome_da_folha + ": mais de " + std::to_string(max_linhas) + " linhas", false);
                return;
            }
            const resposta_linha r = entrega(++numero_linha);
            if (r == resposta_linha::para) {
                return;
            }
            if (r == resposta_linha::proxima_folha) {
                // The sheets of a workbook are one part: the rest of this
                // one is skipped, not the parse.
                pulando_folha = true;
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
            nome_da_folha = n ? n : "";
            pulando_folha = false;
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

} // namespace

bool le_ods(arquivo_zip &zip, const ao_ler_linha &por_linha, info_pasta &info,
            std::string &motivo) {
    tratador_ods t(por_linha, info);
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
