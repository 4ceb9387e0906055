#include "workbook/xlsx_parts.h"

#include "workbook/sheet_rows.h"
#include "workbook/xml_parser.h"

#include <cstring>
#include <unordered_map>
#include <utility>

namespace pasta_de_trabalho {

namespace {

bool verdadeiro_xml(const char *v) {
    return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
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

struct tratador_workbook : tratador_xml {
    bool raiz_vista = false;
    parte_workbook &livro;

    explicit tratador_workbook(parte_workbook &l) : livro(l) {}

    void inicio(const char *nome, const char **atributos) override {
        if (!raiz_vista) {
            raiz_vista = true;
            livro.e_workbook = local_igual(nome, "workbook");
        }
        if (local_igual(nome, "workbookPr")) {
            livro.data1904 = verdadeiro_xml(atributo(atributos, "date1904"));
        } else if (local_igual(nome, "sheet")) {
            const char *n = atributo(atributos, "name");
            const char *id = atributo_local(atributos, "id");
            const char *estado = atributo(atributos, "state");
            const bool oculta = estado && (std::strcmp(estado, "hidden") == 0 ||
                                           std::strcmp(estado, "veryHidden") == 0);
            if (n && id)
                livro.folhas.push_back({n, id, oculta});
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

// The custom formats by id, then each cellXfs entry looked up in them once:
// linear in the part (a list walked for each style was quadratic).
struct tratador_estilos : tratador_xml {
    std::unordered_map<std::uint64_t, bool> formatos; // custom: id, shows a date
    bool em_cell_xfs = false;
    std::vector<std::uint64_t> ids_dos_estilos;

    void inicio(const char *nome, const char **atributos) override {
        const char *local = nome_local(nome);
        if (std::strcmp(local, "numFmt") == 0) {
            const char *id = atributo(atributos, "numFmtId");
            const char *codigo = atributo(atributos, "formatCode");
            std::uint64_t n;
            if (id && codigo && le_inteiro_sem_sinal(id, n))
                formatos[n] = formato_e_data(codigo); // the last of an id stands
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

    void resolve(std::vector<bool> &estilo_data) const {
        estilo_data.clear();
        estilo_data.reserve(ids_dos_estilos.size());
        for (std::uint64_t id : ids_dos_estilos) {
            const auto proprio = formatos.find(id);
            estilo_data.push_back(proprio != formatos.end() ? proprio->second
                                                            : formato_embutido_e_data(id));
        }
    }
};

// The shared strings. The phonetic runs (rPh) are readings shown above the
// text, not part of it. A string's cap is checked as its text grows: a
// hostile string of gigabytes stops at 1 MiB, not at its end.
struct tratador_textos : tratador_xml {
    textos_compartilhados &textos;
    int em_si = 0;
    int em_rph = 0;
    bool em_t = false;
    std::size_t inicio_atual = 0;

    explicit tratador_textos(textos_compartilhados &t) : textos(t) {}

    void inicio(const char *nome, const char **) override {
        const char *local = nome_local(nome);
        if (std::strcmp(local, "si") == 0) {
            if (em_si++ == 0 && !guarda_textos(1))
                return;
            inicio_atual = textos.todos.size();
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
                decodifica_escapes(textos.todos, inicio_atual);
                textos.fins.push_back(textos.todos.size());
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
        textos.todos.append(s, static_cast<std::size_t>(n));
        if (textos.todos.size() - inicio_atual > max_texto_celula)
            falha("texto compartilhado passa de 1 MiB");
    }
};

} // namespace

bool tipo_termina_em(const relacao &r, std::string_view fim) {
    return std::string_view(r.tipo).ends_with(fim);
}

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

bool le_workbook(arquivo_zip &zip, const std::string &nome, parte_workbook &livro,
                 std::string &motivo) {
    tratador_workbook t(livro);
    return le_xml(zip, nome, t, motivo);
}

bool le_estilos(arquivo_zip &zip, const std::string &nome, estilos_xlsx &estilos,
                std::string &motivo) {
    tratador_estilos t;
    if (!le_xml(zip, nome, t, motivo))
        return false;
    t.resolve(estilos.estilo_data);
    return true;
}

bool le_textos(arquivo_zip &zip, const std::string &nome, textos_compartilhados &textos,
               std::string &motivo) {
    tratador_textos t(textos);
    return le_xml(zip, nome, t, motivo);
}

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

} // namespace pasta_de_trabalho
