#include "import/import_csv.h"

#include "base/numbers.h"
#include "base/utf8.h"
#include "common/csv.h"
#include "common/export_base.h"
#include "common/name_search.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr char separadores[] = {';', ',', '\t'};

// The line (from 1) of byte `pos`, and its character on that line (from 1;
// a byte that starts no sequence counts as one character).
std::pair<std::size_t, std::size_t> linha_e_caractere(std::string_view texto, std::size_t pos) {
    const std::size_t linha =
        1 + static_cast<std::size_t>(std::count(texto.begin(), texto.begin() + pos, '\n'));
    const std::size_t quebra = texto.rfind('\n', pos == 0 ? 0 : pos - 1);
    std::size_t i = quebra == std::string_view::npos || pos == 0 ? 0 : quebra + 1;
    std::size_t caractere = 1;
    while (i < pos) {
        i += std::max<std::size_t>(1, sequencia_utf8(texto.substr(i, pos - i)));
        ++caractere;
    }
    return {linha, caractere};
}

std::string byte_em_hexa(unsigned char c) {
    char texto[8];
    std::snprintf(texto, sizeof texto, "0x%02X", c);
    return texto;
}

// Sends a problem at byte `pos` of `texto`, placed by its line and
// character.
void problema_no_byte(std::string_view texto, std::size_t pos, std::string motivo,
                      destino_da_leitura &destino) {
    const auto [linha, caractere] = linha_e_caractere(texto, pos);
    destino.problema_de_leitura(linha, caractere, std::move(motivo));
}

std::string byte_nao_utf8(std::string_view texto, std::size_t pos) {
    return "o byte " + byte_em_hexa(static_cast<unsigned char>(texto[pos])) + " não é UTF-8";
}

constexpr const char *duas_codificacoes =
    ", e o arquivo tem outros caracteres em UTF-8: são duas codificações; grave o arquivo "
    "inteiro em UTF-8";

// A file read as UTF-8 (no --codificacao): false, with the problem sent, at
// its first byte that is not, naming the option when no character of more
// than one byte says it is UTF-8 after all.
bool confere_utf8(std::string &bruto, destino_da_leitura &destino) {
    const bool marca = bruto.starts_with(marca_de_ordem);
    if (marca) {
        bruto.erase(0, marca_de_ordem.size());
    }
    if (utf8_valido(bruto)) {
        return true;
    }
    const exame_utf8 e = examina_utf8(bruto);
    std::string motivo = byte_nao_utf8(bruto, e.primeiro_invalido);
    if (marca) {
        motivo += ", e o arquivo começa com a marca de UTF-8; grave o arquivo inteiro em UTF-8";
    } else if (e.mistura()) {
        motivo += duas_codificacoes;
    } else {
        motivo += ": o arquivo está em outra codificação; diga qual com --codificacao=NOME "
                  "(windows-1252 para o CSV de uma planilha no Windows, cp850 para um arquivo "
                  "do MS-DOS, iso-8859-1 ou iso-8859-15), ou grave-o em UTF-8";
    }
    problema_no_byte(bruto, e.primeiro_invalido, std::move(motivo), destino);
    return false;
}

// A file read in the encoding the operator named: false, with the problem
// sent, when it is UTF-8 after all (its mark, or well-formed characters of
// more than one byte and nothing else), mixes UTF-8 with other bytes, or
// holds a byte that is no character of the encoding.
bool converte_da_codificacao(std::string &bruto, const decodificacao &lida_em,
                             destino_da_leitura &destino) {
    const std::string opcao = "--codificacao=" + std::string(lida_em.de->nome);
    if (bruto.starts_with(marca_de_ordem)) {
        destino.problema_de_leitura(1, 0,
                                    "o arquivo começa com a marca de UTF-8: é UTF-8; importe-o "
                                    "sem " +
                                        opcao);
        return false;
    }
    const exame_utf8 e = examina_utf8(bruto);
    if (e.mistura()) {
        problema_no_byte(bruto, e.primeiro_invalido,
                         byte_nao_utf8(bruto, e.primeiro_invalido) + duas_codificacoes, destino);
        return false;
    }
    if (e.primeiro_multibyte != std::string::npos) {
        problema_no_byte(bruto, e.primeiro_multibyte,
                         "caractere em UTF-8, e o arquivo inteiro é UTF-8 válido: importe-o "
                         "sem " +
                             opcao + ", que trocaria as suas letras",
                         destino);
        return false;
    }
    std::string texto;
    const std::size_t invalido = decodifica_para_utf8(lida_em, bruto, texto);
    if (invalido != std::string::npos) {
        // No byte of the file starts a sequence of more than one: each byte
        // is a character as linha_e_caractere counts them.
        problema_no_byte(bruto, invalido,
                         "o byte " + byte_em_hexa(static_cast<unsigned char>(bruto[invalido])) +
                             " não é um caractere em " + std::string(lida_em.de->nome) +
                             "; confira a codificação do arquivo",
                         destino);
        return false;
    }
    bruto = std::move(texto);
    return true;
}

// The text as UTF-8, or false with the problem sent to `destino`.
bool decodifica(std::string &bruto, const decodificacao *lida_em, destino_da_leitura &destino) {
    if (bruto.starts_with("\xFF\xFE") || bruto.starts_with("\xFE\xFF")) {
        destino.problema_de_leitura(0, 0,
                                    "o arquivo está em UTF-16: grave-o como CSV em UTF-8 (ou "
                                    "salve a planilha como .xlsx ou .ods)");
        return false;
    }
    return lida_em == nullptr ? confere_utf8(bruto, destino)
                              : converte_da_codificacao(bruto, *lida_em, destino);
}

// The header line as it may be shown: at most 80 bytes, cut on a character,
// a tab as \t, and what could drive the terminal or reorder the line as
// \xHH (texto_visivel).
std::string mostra_linha(std::string_view texto) {
    std::string_view linha = texto.substr(0, texto.find('\n'));
    if (linha.ends_with('\r')) {
        linha.remove_suffix(1);
    }
    std::string mostrado;
    std::size_t i = 0;
    while (i < linha.size() && i < 80) {
        const std::size_t n = std::max<std::size_t>(1, sequencia_utf8(linha.substr(i)));
        const std::string_view c = linha.substr(i, n);
        mostrado += c == "\t" ? "\\t" : texto_visivel(c);
        i += n;
    }
    if (i < linha.size()) {
        mostrado += "...";
    }
    return mostrado;
}

std::size_t nomes_conhecidos(const std::vector<std::string> &campos) {
    return static_cast<std::size_t>(std::count_if(
        campos.begin(), campos.end(), [](const std::string &c) { return coluna_de(c) >= 0; }));
}

// Whether the header is exactly the --planilha one, without regard to case
// or accents, followed or not by a workbook export's base column (a CSV
// saved from that workbook).
bool cabecalho_de_planilha(const std::vector<std::string> &campos) {
    const bool com_base = campos.size() == total_colunas + 1 && e_cabecalho_da_base(campos.back());
    if (campos.size() != total_colunas && !com_base) {
        return false;
    }
    texto_dobrado esperado;
    texto_dobrado visto;
    for (std::size_t c = 0; c < total_colunas; ++c) {
        dobra_texto(colunas[c].titulo, esperado);
        dobra_texto(campos[c], visto);
        if (esperado.bytes != visto.bytes) {
            return false;
        }
    }
    return true;
}

std::string nome_do_separador(char s) {
    return s == '\t' ? "tabulação" : std::string("\"") + s + '"';
}

// The separator the header is split by, or 0 with the problem sent.
char escolhe_separador(std::string_view texto, destino_da_leitura &destino) {
    std::vector<char> servem;
    std::vector<std::string> campos;
    for (const char s : separadores) {
        leitor_csv leitor(texto, s);
        if (leitor.proximo(campos) == leitor_csv::resultado::registro && campos.size() >= 2 &&
            nomes_conhecidos(campos) >= 2) {
            servem.push_back(s);
        }
    }
    if (servem.size() == 1) {
        return servem[0];
    }
    std::string motivo = "cabeçalho \"" + mostra_linha(texto) + "\" ";
    if (servem.empty()) {
        motivo += "sem separador conhecido: a primeira linha deve ter os nomes das colunas "
                  "(codigo, nome, CPF, renda, dn) separados por \";\", \",\" ou tabulação";
    } else {
        motivo += "ambíguo: tanto " + nome_do_separador(servem[0]) + " quanto " +
                  nome_do_separador(servem[1]) +
                  " o dividem em nomes de colunas; use um só separador";
    }
    destino.problema_de_leitura(1, 0, std::move(motivo));
    return 0;
}

bool vazia(const std::vector<std::string> &campos) {
    return std::all_of(campos.begin(), campos.end(),
                       [](const std::string &c) { return c.empty(); });
}

bool digitos(std::string_view texto, std::size_t de, std::size_t ate) {
    return texto.size() >= de && texto.size() <= ate &&
           std::all_of(texto.begin(), texto.end(), digito);
}

} // namespace

void le_csv(std::string bruto, destino_da_leitura &destino, const decodificacao *lida_em) {
    if (!decodifica(bruto, lida_em, destino)) {
        return;
    }
    const std::string_view texto = bruto;
    if (texto.empty()) {
        destino.problema_de_leitura(1, 0, "arquivo vazio: falta o cabeçalho");
        return;
    }
    const char separador = escolhe_separador(texto, destino);
    if (separador == 0) {
        return;
    }
    leitor_csv leitor(texto, separador);
    std::vector<std::string> campos;
    leitor.proximo(campos); // the header, read without fault by escolhe_separador
    const bool planilha = cabecalho_de_planilha(campos);
    const notacao_da_renda notacao =
        planilha || separador == ';' ? notacao_da_renda::virgula : notacao_da_renda::ponto;
    if (!destino.cabecalho(campos, leitor.linha(), notacao)) {
        return;
    }
    std::vector<valor_lido> valores;
    for (;;) {
        const auto res = leitor.proximo(campos);
        if (res == leitor_csv::resultado::fim) {
            return;
        }
        if (res == leitor_csv::resultado::malformado) {
            destino.problema_de_leitura(leitor.linha(), 0, "aspas mal formadas");
            continue;
        }
        // Blank rows: what a spreadsheet leaves after the last client.
        if (vazia(campos)) {
            continue;
        }
        valores.resize(campos.size());
        for (std::size_t k = 0; k < campos.size(); ++k) {
            valores[k].texto = planilha ? sem_protecao(campos[k]) : std::string_view(campos[k]);
        }
        destino.linha(valores, leitor.linha());
    }
}

std::optional<double> renda_do_texto(std::string_view texto, notacao_da_renda notacao,
                                     std::string_view &motivo) {
    std::optional<double> valor;
    switch (notacao) {
    case notacao_da_renda::virgula:
        valor = renda_da_celula(texto, dialeto_csv::planilha);
        motivo = " (deve ser um número maior que zero, com vírgula decimal, como 1.500,50)";
        break;
    case notacao_da_renda::ponto:
        if (texto.find(',') != std::string_view::npos) {
            motivo = " (ambígua: com \",\" ou tabulação e este cabeçalho, a renda tem ponto "
                     "decimal, como 1500.50; a vírgula decimal vale com \";\" ou com o cabeçalho "
                     "Código, Nome, CPF, Renda, Data de nascimento)";
            return std::nullopt;
        }
        if (como_grupo_de_milhar(texto)) {
            motivo = milhar_ambiguo;
            return std::nullopt;
        }
        valor = renda_da_celula(texto, dialeto_csv::rfc4180);
        motivo = " (deve ser um número maior que zero)";
        break;
    case notacao_da_renda::texto_de_pasta:
        if (como_grupo_de_milhar(texto)) {
            motivo = milhar_ambiguo_na_pasta;
            return std::nullopt;
        }
        valor = renda_da_celula(texto, dialeto_csv::rfc4180);
        motivo = " (numa célula de texto, deve ser um número maior que zero com ponto decimal, "
                 "como 1500.50; ou faça da célula um número)";
        break;
    }
    return valor;
}

bool data_de_ano_curto(std::string_view texto) {
    const std::size_t a = texto.find('/');
    const std::size_t b = a == std::string_view::npos ? a : texto.find('/', a + 1);
    if (b == std::string_view::npos) {
        return false;
    }
    return digitos(texto.substr(0, a), 1, 2) && digitos(texto.substr(a + 1, b - a - 1), 1, 2) &&
           digitos(texto.substr(b + 1), 2, 2);
}
