#include "workbook/xlsx_sheets.h"

#include "workbook/sheet_rows.h"
#include "workbook/xml_parser.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pasta_de_trabalho {

namespace {

constexpr std::string_view um = "1";
constexpr std::string_view zero = "0";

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

struct folha_xlsx {
    std::string nome, id;
};

struct tratador_workbook : tratador_xml {
    bool raiz_vista = false;
    bool e_workbook = false;
    bool data1904 = false;
    std::vector<folha_xlsx> folhas;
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
                folhas.push_back({n, id});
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
            if (em_si++ == 0 && !guarda_textos(1))
                return;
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
        if (!em_t || !guarda_texto(static_cast<std::size_t>(n)))
            return;
        todos.append(s, static_cast<std::size_t>(n));
        if (todos.size() - inicio_atual > max_texto_celula)
            falha("texto compartilhado passa de 1 MiB");
    }
};

struct tratador_folha_xlsx : tratador_de_linhas {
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

    tratador_folha_xlsx(const ao_ler_linha &f, const tratador_textos &t, const std::vector<bool> &e,
                        std::string nome)
        : tratador_de_linhas(f, std::move(nome)), textos(t), estilo_data(e) {}

    std::string celula_atual() const {
        return nome_da_celula(nome_da_folha, static_cast<std::uint32_t>(numero_linha), coluna);
    }

    void inicio_linha(const char **atributos) {
        const char *r = atributo(atributos, "r");
        std::uint64_t n = numero_linha + 1;
        if (r && (!le_inteiro_sem_sinal(r, n) || n == 0)) {
            falha(nome_da_folha + ": número de linha inválido: " + r, false);
            return;
        }
        if (n <= numero_linha) {
            falha(nome_da_folha + ": linha " + std::to_string(n) + " fora de ordem", false);
            return;
        }
        if (n > max_linhas) {
            falha(nome_da_folha + ": mais de " + std::to_string(max_linhas) + " linhas", false);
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
            falha(nome_da_folha + ": referência de célula inválida: " + r, false);
            return;
        }
        if (coluna < proxima_coluna) {
            falha(celula_atual() + ": célula fora de ordem", false);
            return;
        }
        if (coluna >= max_colunas) {
            falha(nome_da_folha + ": mais de " + std::to_string(max_colunas) + " colunas", false);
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
        if (entrega(numero_linha) == resposta_linha::proxima_folha) {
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

} // namespace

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

    std::unordered_map<std::string_view, const relacao *> por_id; // the last of an id, as before
    for (const auto &r : relacoes)
        por_id[r.id] = &r;
    for (const auto &p : wb.folhas) {
        auto achada = por_id.find(p.id);
        const relacao *alvo = achada == por_id.end() ? nullptr : achada->second;
        if (!alvo) {
            motivo = livro + ": a planilha " + p.nome + " não tem parte";
            return false;
        }
        if (!tipo_termina_em(*alvo, "/worksheet"))
            continue; // a chart sheet or a dialog sheet holds no cells
        tratador_folha_xlsx t(por_linha, textos, estilos.estilo_data, p.nome);
        if (!le_xml(zip, alvo->alvo, t, motivo))
            return false;
        if (t.parar_tudo)
            return true;
    }
    return true;
}

} // namespace pasta_de_trabalho
