#include "workbook/xlsx_sheets.h"

#include "workbook/sheet_rows.h"
#include "workbook/xlsx_parts.h"
#include "workbook/xml_parser.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pasta_de_trabalho {

namespace {

constexpr std::string_view um = "1";
constexpr std::string_view zero = "0";

bool verdadeiro(const char *v) {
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

// The kinds of cell the attribute t names.
enum class tipo_xlsx { numero, compartilhado, texto_de_formula, embutido, booleano, erro, data };

// The kind a cell's t names (none: a number); false for an unknown one.
// Compared with each literal in turn, which the compiler turns into a few
// byte comparisons (a table of names would call strcmp for each).
bool tipo_da_celula(const char *t, tipo_xlsx &tipo) {
    if (!t || std::strcmp(t, "n") == 0)
        tipo = tipo_xlsx::numero;
    else if (std::strcmp(t, "s") == 0)
        tipo = tipo_xlsx::compartilhado;
    else if (std::strcmp(t, "str") == 0)
        tipo = tipo_xlsx::texto_de_formula;
    else if (std::strcmp(t, "inlineStr") == 0)
        tipo = tipo_xlsx::embutido;
    else if (std::strcmp(t, "b") == 0)
        tipo = tipo_xlsx::booleano;
    else if (std::strcmp(t, "e") == 0)
        tipo = tipo_xlsx::erro;
    else if (std::strcmp(t, "d") == 0)
        tipo = tipo_xlsx::data;
    else
        return false;
    return true;
}

// The styles of the sheet's columns (<cols><col min max style>), looked up
// by column in logarithmic time however many ranges there are.
struct estilos_das_colunas {
    struct faixa {
        std::uint64_t de, ate; // columns, 0 is A
        std::uint64_t estilo;
    };
    std::vector<faixa> faixas;
    bool ordenadas = true;

    void acrescenta(const char **atributos) {
        std::uint64_t de = 0, ate = 0, estilo = 0;
        const char *s = atributo(atributos, "style");
        if (!le_inteiro_sem_sinal(atributo_ou_vazio(atributos, "min"), de) ||
            !le_inteiro_sem_sinal(atributo_ou_vazio(atributos, "max"), ate) || !s ||
            !le_inteiro_sem_sinal(s, estilo) || de == 0 || ate < de)
            return;
        ordenadas = ordenadas && (faixas.empty() || faixas.back().de < de - 1);
        faixas.push_back({de - 1, ate - 1, estilo});
    }

    // The style of column `coluna`: false when no range gives it one.
    bool estilo(std::uint32_t coluna, std::uint64_t &estilo) {
        if (!ordenadas) {
            std::stable_sort(faixas.begin(), faixas.end(),
                             [](const faixa &a, const faixa &b) { return a.de < b.de; });
            ordenadas = true;
        }
        auto it = std::upper_bound(faixas.begin(), faixas.end(), std::uint64_t{coluna},
                                   [](std::uint64_t c, const faixa &f) { return c < f.de; });
        if (it == faixas.begin() || std::prev(it)->ate < coluna)
            return false;
        estilo = std::prev(it)->estilo;
        return true;
    }

    static std::string_view atributo_ou_vazio(const char **atributos, const char *nome) {
        const char *v = atributo(atributos, nome);
        return v ? std::string_view(v) : std::string_view();
    }
};

// The cell being read: where it is, its kind and style, what of it was seen.
struct celula_xlsx {
    std::uint32_t coluna = 0;
    tipo_xlsx tipo = tipo_xlsx::numero;
    bool formato_data = false;
    bool descartada = false; // right of the header's last column: not kept
    bool tem_f = false, tem_v = false;
    bool capturando = false;
    int em_is = 0, em_rph = 0;
    std::size_t inicio_valor = 0;
};

// The value of the cell just read, one function per kind of cell: its text
// is in the row's buffer from `atual.inicio_valor` on, or is a shared
// string or a constant outside it.
struct valor_xlsx {
    linha_em_curso &linha;
    const textos_compartilhados &textos;
    const celula_xlsx &atual;

    std::string_view valor_lido() const {
        return std::string_view(linha.texto).substr(atual.inicio_valor);
    }

    celula_em_curso no_buffer(tipo_celula tipo, std::size_t tamanho) const {
        return {atual.coluna,       tipo,    atual.tem_f, false, false,
                atual.inicio_valor, tamanho, nullptr};
    }

    celula_em_curso fora_do_buffer(tipo_celula tipo, std::string_view valor) {
        linha.texto.resize(atual.inicio_valor);
        return {atual.coluna, tipo, atual.tem_f, false, true, 0, valor.size(), valor.data()};
    }

    bool sem_resultado() const { return valor_lido().empty() && atual.tem_f; }

    celula_em_curso celula_numero() {
        if (sem_resultado())
            return no_buffer(tipo_celula::formula_sem_valor, 0);
        celula_em_curso c = no_buffer(tipo_celula::numero, valor_lido().size());
        c.formato_data = atual.formato_data;
        return c;
    }

    bool celula_compartilhada(celula_em_curso &c, std::string &motivo) {
        std::uint64_t indice;
        if (!le_inteiro_sem_sinal(valor_lido(), indice) || indice >= textos.quantos()) {
            motivo = ": índice de texto compartilhado inválido";
            return false;
        }
        c = fora_do_buffer(tipo_celula::texto, textos.texto(indice));
        return true;
    }

    celula_em_curso celula_texto_de_formula() {
        // No value is a formula without its result only where there is a formula.
        if (!atual.tem_v && atual.tem_f)
            return no_buffer(tipo_celula::formula_sem_valor, 0);
        return no_buffer(tipo_celula::texto, decodifica_escapes(linha.texto, atual.inicio_valor));
    }

    celula_em_curso celula_embutida() {
        return no_buffer(tipo_celula::texto, decodifica_escapes(linha.texto, atual.inicio_valor));
    }

    bool celula_booleana(celula_em_curso &c, std::string &motivo) {
        if (sem_resultado()) {
            c = no_buffer(tipo_celula::formula_sem_valor, 0);
            return true;
        }
        if (valor_lido() != um && valor_lido() != zero) {
            motivo = ": valor lógico inválido";
            return false;
        }
        c = fora_do_buffer(tipo_celula::booleano, valor_lido() == um ? um : zero);
        return true;
    }

    celula_em_curso celula_erro() { return no_buffer(tipo_celula::erro, valor_lido().size()); }

    celula_em_curso celula_data() {
        if (sem_resultado())
            return no_buffer(tipo_celula::formula_sem_valor, 0);
        return no_buffer(tipo_celula::data, valor_lido().size());
    }

    // The cell just read, by its kind; false when it is damaged, with what
    // is wrong in `motivo` (": valor lógico inválido", after the cell's name).
    bool celula_lida(celula_em_curso &c, std::string &motivo) {
        switch (atual.tipo) {
        case tipo_xlsx::numero:
            c = celula_numero();
            return true;
        case tipo_xlsx::compartilhado:
            return celula_compartilhada(c, motivo);
        case tipo_xlsx::texto_de_formula:
            c = celula_texto_de_formula();
            return true;
        case tipo_xlsx::embutido:
            c = celula_embutida();
            return true;
        case tipo_xlsx::booleano:
            return celula_booleana(c, motivo);
        case tipo_xlsx::erro:
            c = celula_erro();
            return true;
        case tipo_xlsx::data:
            c = celula_data();
            return true;
        }
        return false;
    }
};

struct tratador_folha_xlsx : tratador_de_linhas {
    const textos_compartilhados &textos;
    const estilos_xlsx &estilos;
    estilos_das_colunas colunas;

    std::uint64_t numero_linha = 0;
    bool em_linha = false;
    bool linha_tem_estilo = false; // customFormat: its s styles its cells without one
    std::uint64_t estilo_da_linha = 0;
    std::uint32_t proxima_coluna = 0;
    bool em_celula = false;
    celula_xlsx atual;

    tratador_folha_xlsx(const ao_ler_linha &f, const textos_compartilhados &t,
                        const estilos_xlsx &e)
        : tratador_de_linhas(f), textos(t), estilos(e) {}

    std::string celula_atual() const {
        return nome_da_celula(nome_da_folha, static_cast<std::uint32_t>(numero_linha),
                              atual.coluna);
    }

    void inicio_linha(const char **atributos) {
        const char *r = atributo(atributos, "r");
        std::uint64_t n = numero_linha + 1;
        if (r && (!le_inteiro_sem_sinal(r, n) || n == 0))
            return falha(nome_da_folha + ": número de linha inválido: " + r, false);
        if (n <= numero_linha)
            return falha(nome_da_folha + ": linha " + std::to_string(n) + " fora de ordem", false);
        if (n > max_linhas)
            return falha(nome_da_folha + ": mais de " + std::to_string(max_linhas) + " linhas",
                         false);
        const char *s = atributo(atributos, "s");
        linha_tem_estilo = verdadeiro(atributo(atributos, "customFormat")) && s &&
                           le_inteiro_sem_sinal(s, estilo_da_linha);
        numero_linha = n;
        em_linha = true;
        proxima_coluna = 0;
        linha.limpa();
    }

    // A cell's style as a spreadsheet program reads it: its own s, else its
    // row's where the row has customFormat, else its column's (some programs
    // write date formats on the columns only).
    bool mostra_data(const char *s) {
        std::uint64_t estilo = 0;
        if (s)
            return le_inteiro_sem_sinal(s, estilo) && estilos.e_data(estilo);
        if (linha_tem_estilo)
            return estilos.e_data(estilo_da_linha);
        return colunas.estilo(atual.coluna, estilo) && estilos.e_data(estilo);
    }

    void inicio_celula(const char **atributos) {
        const char *r = atributo(atributos, "r");
        atual = celula_xlsx{};
        atual.coluna = proxima_coluna;
        if (r && !coluna_da_referencia(r, atual.coluna))
            return falha(nome_da_folha + ": referência de célula inválida: " + r, false);
        if (atual.coluna < proxima_coluna)
            return falha(celula_atual() + ": célula fora de ordem", false);
        if (atual.coluna >= max_colunas)
            return falha(nome_da_folha + ": mais de " + std::to_string(max_colunas) + " colunas",
                         false);
        em_celula = true;
        atual.descartada = atual.coluna >= limite_colunas;
        const char *t = atributo(atributos, "t");
        if (!tipo_da_celula(t, atual.tipo))
            return falha(celula_atual() + ": tipo de célula desconhecido: " + t, false);
        atual.formato_data =
            atual.tipo == tipo_xlsx::numero && mostra_data(atributo(atributos, "s"));
        atual.inicio_valor = linha.texto.size();
    }

    void fim_celula() {
        em_celula = false;
        proxima_coluna = atual.coluna + 1;
        celula_em_curso c{};
        std::string motivo;
        if (atual.descartada)
            return;
        if (!valor_xlsx{linha, textos, atual}.celula_lida(c, motivo))
            return falha(celula_atual() + motivo, false);
        if (c.tipo == tipo_celula::formula_sem_valor)
            linha.texto.resize(atual.inicio_valor);
        else if (c.tamanho == 0)
            return linha.texto.resize(atual.inicio_valor); // nothing in it
        linha.celulas.push_back(c);
    }

    void fim_linha() {
        em_linha = false;
        if (!linha.celulas.empty() && entrega(numero_linha) == resposta_linha::proxima_folha)
            encerra(); // this sheet's part is read no further
    }

    void inicio_no_valor(const char *local) {
        if (std::strcmp(local, "v") == 0) {
            atual.tem_v = true;
            atual.capturando = atual.tipo != tipo_xlsx::embutido && !atual.descartada;
        } else if (std::strcmp(local, "f") == 0) {
            atual.tem_f = true;
        } else if (std::strcmp(local, "is") == 0) {
            ++atual.em_is;
        } else if (std::strcmp(local, "rPh") == 0) {
            ++atual.em_rph;
        } else if (std::strcmp(local, "t") == 0) {
            atual.capturando = atual.tipo == tipo_xlsx::embutido && atual.em_is > 0 &&
                               atual.em_rph == 0 && !atual.descartada;
        }
    }

    void inicio(const char *nome, const char **atributos) override {
        const char *local = nome_local(nome);
        if (em_celula)
            inicio_no_valor(local);
        else if (std::strcmp(local, "c") == 0 && em_linha)
            inicio_celula(atributos);
        else if (std::strcmp(local, "row") == 0)
            inicio_linha(atributos);
        else if (std::strcmp(local, "col") == 0 && numero_linha == 0)
            colunas.acrescenta(atributos);
    }

    void fim(const char *nome) override {
        const char *local = nome_local(nome);
        if (em_celula) {
            if (std::strcmp(local, "c") == 0)
                fim_celula();
            else if (std::strcmp(local, "v") == 0 || std::strcmp(local, "t") == 0)
                atual.capturando = false;
            else if (std::strcmp(local, "is") == 0)
                atual.em_is = std::max(atual.em_is - 1, 0);
            else if (std::strcmp(local, "rPh") == 0)
                atual.em_rph = std::max(atual.em_rph - 1, 0);
        } else if (std::strcmp(local, "row") == 0 && em_linha) {
            fim_linha();
        }
    }

    void texto(const char *s, int n) override {
        if (atual.capturando)
            acrescenta_texto(std::string_view(s, static_cast<std::size_t>(n)), atual.inicio_valor,
                             numero_linha, atual.coluna);
    }
};

} // namespace

bool le_xlsx(arquivo_zip &zip, const ao_ler_linha &por_linha, info_pasta &info,
             std::string &motivo) {
    std::vector<relacao> raiz;
    if (!le_relacoes(zip, "", raiz, motivo))
        return false;
    std::string nome_livro;
    for (const auto &r : raiz)
        if (tipo_termina_em(r, "/officeDocument"))
            nome_livro = r.alvo;
    if (nome_livro.empty()) {
        motivo = "_rels/.rels: não indica o documento principal";
        return false;
    }
    parte_workbook livro;
    if (!le_workbook(zip, nome_livro, livro, motivo))
        return false;
    if (!livro.e_workbook) {
        motivo =
            nome_livro + ": não é uma pasta de trabalho (o arquivo é outro documento do Office)";
        return false;
    }
    info.datas = livro.data1904 ? sistema_datas::d1904 : sistema_datas::d1900;
    std::vector<relacao> relacoes;
    if (!le_relacoes(zip, nome_livro, relacoes, motivo))
        return false;

    estilos_xlsx estilos;
    textos_compartilhados textos;
    for (const auto &r : relacoes) {
        if (tipo_termina_em(r, "/styles") && !le_estilos(zip, r.alvo, estilos, motivo))
            return false;
        if (tipo_termina_em(r, "/sharedStrings") && !le_textos(zip, r.alvo, textos, motivo))
            return false;
    }

    std::unordered_map<std::string_view, const relacao *> por_id; // the last of an id, as before
    for (const auto &r : relacoes)
        por_id[r.id] = &r;
    for (std::size_t i = 0; i < livro.folhas.size(); ++i) {
        const folha_xlsx &p = livro.folhas[i];
        auto achada = por_id.find(p.id);
        const relacao *alvo = achada == por_id.end() ? nullptr : achada->second;
        if (!alvo) {
            motivo = nome_livro + ": a planilha " + p.nome + " não tem parte";
            return false;
        }
        if (!tipo_termina_em(*alvo, "/worksheet"))
            continue; // a chart sheet or a dialog sheet holds no cells
        tratador_folha_xlsx t(por_linha, textos, estilos);
        t.comeca_folha(p.nome, static_cast<std::uint32_t>(i), p.oculta);
        if (!le_xml(zip, alvo->alvo, t, motivo))
            return false;
        if (t.parar_tudo)
            return true;
    }
    return true;
}

} // namespace pasta_de_trabalho
