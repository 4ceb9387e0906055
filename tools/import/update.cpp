#include "import/update.h"

#include "base/numbers.h"
#include "base/utf8.h"
#include "base/validation.h"
#include "common/csv.h"
#include "common/number_table.h"
#include "common/tool_support.h"
#include "import/field_rules.h"
#include "import/import_report.h"
#include "register/client_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The register's codes, each to the ordinal of its record plus one, with
// `varios` set when more than one record holds it: 8-byte slots, a million
// records in 16 MiB probed once each. Codes not above zero are left out: a
// row's code is positive (linha_da_planilha).
class indice_de_codigos {
  public:
    static constexpr std::uint32_t varios = 0x80000000u;

    explicit indice_de_codigos(const std::vector<cli *> &registros) {
        tabela_.reserva(registros.size());
        // A few records ahead, their slots are fetched while these go in.
        constexpr std::size_t adiante = 16;
        for (std::size_t i = 0; i < registros.size(); ++i) {
            if (i + adiante < registros.size()) {
                tabela_.antecipa(codigo_de(*registros[i + adiante]));
            }
            if (registros[i]->codigo > 0) {
                std::uint32_t &v = tabela_.valor(codigo_de(*registros[i]));
                v = v == 0 ? static_cast<std::uint32_t>(i) + 1 : v | varios;
            }
        }
    }

    // Starts fetching the slot of `codigo`, so that it comes in while the
    // row's other tables are looked at.
    void antecipa(std::int32_t codigo) const {
        tabela_.antecipa(static_cast<std::uint32_t>(codigo));
    }

    // The ordinal plus one (0: no record holds it), with `varios` set when
    // more than one does.
    std::uint32_t busca(std::int32_t codigo) const {
        const std::uint32_t *v = tabela_.busca(static_cast<std::uint32_t>(codigo));
        return v == nullptr ? 0 : *v;
    }

  private:
    static std::uint32_t codigo_de(const cli &registro) {
        return static_cast<std::uint32_t>(registro.codigo);
    }

    tabela_de_numeros<std::uint32_t, std::uint32_t> tabela_;
};

// A set of a few records, small enough to stay in the cache while the whole
// list is walked past it.
class conjunto_de_registros {
  public:
    explicit conjunto_de_registros(const std::vector<const cli *> &registros) {
        // A quarter full at most: most lookups find an empty slot at once.
        tabela_.reserva(2 * registros.size());
        for (const cli *r : registros) {
            tabela_.insere(endereco(r));
        }
    }

    bool tem(const cli *r) const { return tabela_.tem(endereco(r)); }

  private:
    static std::uintptr_t endereco(const cli *r) { return reinterpret_cast<std::uintptr_t>(r); }

    tabela_de_numeros<std::uintptr_t> tabela_;
};

bool tem_bytes_altos(std::string_view texto) {
    return std::any_of(texto.begin(), texto.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The date's digits, day, month and year, when it is shaped DD?MM?YYYY.
std::optional<std::string> dia_mes_ano(std::string_view data) {
    if (data.size() != 10) {
        return std::nullopt;
    }
    std::string digitos;
    for (const std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
        if (!digito(data[i])) {
            return std::nullopt;
        }
        digitos += data[i];
    }
    return digitos;
}

// A double's text rounded by to_chars, read back.
std::optional<double> arredondada(double valor, std::chars_format formato, int precisao) {
    char texto[espaco_da_renda];
    const auto escrito = std::to_chars(texto, texto + sizeof texto, valor, formato, precisao);
    if (escrito.ec != std::errc{}) {
        return std::nullopt;
    }
    double lido = 0;
    const auto [fim, erro] = std::from_chars(texto, escrito.ptr, lido);
    if (erro != std::errc{} || fim != escrito.ptr) {
        return std::nullopt;
    }
    return lido;
}

// What the exporter writes in the income cell of dialect `d`, as the CSV
// reader gives it back (no quotes; in planilha, no guard).
std::string celula_da_renda(double renda, dialeto_csv d) {
    char escrito[espaco_da_celula(espaco_da_renda)];
    const char *fim = escreve_renda(escrito, renda, d);
    leitor_csv leitor({escrito, static_cast<std::size_t>(fim - escrito)}, separador_de(d));
    std::vector<std::string> campos;
    if (leitor.proximo(campos) != leitor_csv::resultado::registro || campos.size() != 1) {
        return {escrito, static_cast<std::size_t>(fim - escrito)};
    }
    return std::string(d == dialeto_csv::planilha ? sem_protecao(campos[0]) : campos[0]);
}

// The income's shortest text: what the rfc4180 export wrote before it
// added a zero to a text like "1.125" (como_grupo_de_milhar), which the
// importer now refuses as ambiguous.
std::string renda_mais_curta(double renda) {
    char texto[espaco_da_renda];
    return {texto, std::to_chars(texto, texto + sizeof texto, renda).ptr};
}

// A decimal text ("-0.125", no exponent) rounded to two places, half away
// from zero: the digits past the second dropped, and one carried from the
// last digit kept up when the first dropped is 5 or more.
void arredonda_a_centavos(std::string &decimal) {
    const std::size_t ponto = decimal.find('.');
    if (ponto == std::string::npos || decimal.size() <= ponto + 3) {
        return;
    }
    bool vai_um = decimal[ponto + 3] >= '5';
    decimal.resize(ponto + 3);
    for (std::size_t i = decimal.size(); vai_um && i-- > 0;) {
        if (decimal[i] == '.' || decimal[i] == '-') {
            continue;
        }
        vai_um = decimal[i] == '9';
        decimal[i] = vai_um ? '0' : static_cast<char>(decimal[i] + 1);
    }
    if (vai_um) {
        decimal.insert(decimal[0] == '-' ? 1 : 0, 1, '1');
    }
}

// The income rounded to cents as a spreadsheet rounds what it shows: on
// its shortest decimal form (0.125, 2.675), half away from zero, to 0.13
// and 2.68, where rounding the binary value would give 0.12 and 2.67.
std::optional<double> em_centavos_como_na_planilha(double valor) {
    // The shortest fixed form of any double fits: 309 digits before the
    // point at most, 17 significant ones in all.
    char texto[400];
    const auto escrito =
        std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::fixed);
    if (escrito.ec != std::errc{}) {
        return std::nullopt;
    }
    std::string decimal(texto, escrito.ptr);
    arredonda_a_centavos(decimal);
    double lido = 0;
    const auto [fim, erro] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), lido);
    if (erro != std::errc{} || fim != decimal.data() + decimal.size()) {
        return std::nullopt;
    }
    return lido;
}

void nota(std::vector<nota_da_linha> &notas, const linha_da_planilha &l, coluna campo, bool aviso,
          std::string motivo) {
    notas.push_back({l.linha, campo, aviso, std::move(motivo)});
}

} // namespace

bool mesmo_texto(std::string_view celula, std::string_view guardado, const decodificacao *lida_em) {
    if (celula == guardado) {
        return true;
    }
    if (!tem_bytes_altos(guardado)) {
        return false;
    }
    if (!utf8_valido(guardado) || tem_nao_caractere(guardado)) {
        std::string valido;
        acrescenta_utf8_valido(valido, guardado);
        troca_nao_caracteres(valido);
        if (celula == valido) {
            return true;
        }
    }
    std::string lido;
    return lida_em != nullptr &&
           decodifica_para_utf8(*lida_em, guardado, lido) == std::string::npos && celula == lido;
}

bool mesmo_cpf(std::string_view celula, std::string_view guardado, const decodificacao *lida_em) {
    if (celula.size() == 11 || celula.size() == 14) {
        const auto da_celula = numero_do_cpf(celula);
        if (da_celula && da_celula == numero_do_cpf(guardado)) {
            return true;
        }
    }
    return mesmo_texto(celula, guardado, lida_em);
}

bool mesma_data(std::string_view celula, std::string_view guardado, const decodificacao *lida_em) {
    const auto da_celula = dia_mes_ano(celula);
    if (da_celula && da_celula == dia_mes_ano(guardado)) {
        return true;
    }
    return mesmo_texto(celula, guardado, lida_em);
}

bool mesma_renda(std::string_view celula, std::optional<double> valor, double guardada) {
    if (valor) {
        if (*valor == guardada) {
            return true;
        }
        for (const auto arredondamento : {arredondada(guardada, std::chars_format::scientific, 14),
                                          em_centavos_como_na_planilha(guardada)}) {
            if (arredondamento && *arredondamento == *valor) {
                return true;
            }
        }
    }
    return celula == celula_da_renda(guardada, dialeto_csv::rfc4180) ||
           celula == celula_da_renda(guardada, dialeto_csv::planilha) ||
           celula == renda_mais_curta(guardada);
}

// As a sheet shows a whole-cent income, with both decimals (1500,50); any
// other as the --planilha cell writes it, exact.
std::string renda_como_na_planilha(double renda) {
    std::uint64_t centavos = 0;
    if (!em_centavos(renda, centavos)) {
        return celula_da_renda(renda, dialeto_csv::planilha);
    }
    std::string texto = std::to_string(centavos / 100);
    texto += ',';
    texto += static_cast<char>('0' + centavos % 100 / 10);
    texto += static_cast<char>('0' + centavos % 10);
    return texto;
}

bool cpf_mascarado(std::string_view celula) {
    return celula.find('*') != std::string_view::npos;
}

struct atualizacao::indices {
    explicit indices(cli *inicio) : registros(lista(inicio)), codigos(registros) {}

    static std::vector<cli *> lista(cli *inicio) {
        std::vector<cli *> r;
        for (cli *aux = inicio; aux != nullptr; aux = aux->prox) {
            r.push_back(aux);
        }
        return r;
    }

    // The records of a code of 0 or less or of one several hold, by code:
    // gathered on first use (an untouched damaged row).
    const std::vector<std::pair<std::int32_t, const cli *>> &sem_codigo_unico() {
        if (!reunidos_sem_codigo_unico) {
            auto &v = reunidos_sem_codigo_unico.emplace();
            for (const cli *r : registros) {
                if (r->codigo <= 0 || (codigos.busca(r->codigo) & indice_de_codigos::varios) != 0) {
                    v.emplace_back(r->codigo, r);
                }
            }
            std::stable_sort(v.begin(), v.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
        }
        return *reunidos_sem_codigo_unico;
    }

    std::vector<cli *> registros; // in list order
    indice_de_codigos codigos;
    std::optional<std::vector<std::pair<std::int32_t, const cli *>>> reunidos_sem_codigo_unico;
    // Codes of the sheet to the number of its rows holding them.
    tabela_de_numeros<std::uint64_t, std::uint64_t> na_planilha;
};

atualizacao::atualizacao(cli *inicio, const decodificacao *lida_em)
    : inicio_(inicio), lida_em_(lida_em), indices_(std::make_unique<indices>(inicio)),
      no_cadastro_(indices_->registros.size()) {}

atualizacao::~atualizacao() = default;

atualizacao::desfecho atualizacao::examina(const linha_da_planilha &l,
                                           std::vector<nota_da_linha> &notas) {
    const auto codigo = static_cast<std::uint32_t>(l.codigo);
    indices_->codigos.antecipa(l.codigo);
    sem_bases_ = sem_bases_ || !l.planilha_com_bases;
    if (cpf_mascarado(l.cpf)) {
        codigos_da_planilha_.emplace_back(l.codigo, l.linha);
        ++indices_->na_planilha.valor(codigo);
        // Not echoed when it holds a control byte: it would reach the
        // terminal as it stands.
        auto controle = confere_sem_controle(col_cpf, l.cpf);
        nota(notas, l, col_cpf, false,
             controle ? std::move(*controle)
                      : "CPF mascarado: " + entre_aspas(l.cpf) +
                            "; exporte sem --mascara-cpf para atualizar");
        return desfecho::recusada;
    }
    const std::uint32_t registro = indices_->codigos.busca(l.codigo);
    if ((registro & indice_de_codigos::varios) != 0 && intocada(l.codigo, l)) {
        // An untouched row of a code several clients hold: not one of the
        // sheet's rows of that code either.
        return desfecho::conferida;
    }
    codigos_da_planilha_.emplace_back(l.codigo, l.linha);
    ++indices_->na_planilha.valor(codigo);
    if (l.base != nullptr && l.base->codigo != l.codigo) {
        nota(notas, l, col_codigo, false,
             "código " + std::to_string(l.codigo) +
                 ", mas a base da exportação da linha é do "
                 "código " +
                 std::to_string(l.base->codigo) +
                 ": o código de um cliente não muda; para incluir um cliente, use uma linha "
                 "nova, ou apague a célula da base (coluna oculta \"Base da exportação\") "
                 "na linha copiada");
        return desfecho::recusada;
    }
    if (registro == 0) {
        return sem_cliente(l);
    }
    if ((registro & indice_de_codigos::varios) != 0) {
        nota(notas, l, col_codigo, false,
             "código " + std::to_string(l.codigo) +
                 " pertence a mais de um cliente do cadastro; não se sabe qual atualizar");
        return desfecho::recusada;
    }
    ++na_planilha_;
    cli &cliente = *indices_->registros[(registro & ~indice_de_codigos::varios) - 1];
    if (l.base == nullptr && l.planilha_com_bases && !intocada(l.codigo, l)) {
        nota(notas, l, col_codigo, false,
             "código " + std::to_string(l.codigo) +
                 " já existe no cadastro; esta linha não tem a base da exportação, e é um "
                 "cliente novo: dê a ela um código livre");
        return desfecho::recusada;
    }
    const std::size_t antes = notas.size();
    compara(l, cliente, notas);
    const bool recusada = std::any_of(notas.begin() + static_cast<std::ptrdiff_t>(antes),
                                      notas.end(), [](const nota_da_linha &n) { return !n.aviso; });
    return recusada ? desfecho::recusada : desfecho::conferida;
}

// A row of a code the register does not hold: a new client, unless its base
// says the client was exported and removed since.
atualizacao::desfecho atualizacao::sem_cliente(const linha_da_planilha &l) {
    if (l.base != nullptr) {
        relato_ += "código " + std::to_string(l.codigo) +
                   ": excluído do cadastro depois da exportação; não incluído\n";
        ++excluidos_;
        return desfecho::excluida;
    }
    const std::string cpf(l.cpf);
    if (valida_cpf(cpf.c_str()) != 0) {
        cpfs_novos_.push_back({*numero_do_cpf(cpf), l.linha, cpf, nullptr});
    }
    ++incluidos_;
    a_ligar_.push_back(cliente_a_incluir);
    relato_ += "código " + std::to_string(l.codigo) + ": novo: " + entre_aspas_escapado(l.nome);
    relato_ += '\n';
    return desfecho::nova;
}

bool atualizacao::intocada(std::int32_t codigo, const linha_da_planilha &l) const {
    const auto igual = [&](const cli *r) {
        const campos d = difere(l, *r);
        return r->codigo == codigo && std::none_of(d.begin(), d.end(), [](bool m) { return m; });
    };
    const std::uint32_t registro = codigo > 0 ? indices_->codigos.busca(codigo) : 0;
    if (registro != 0 && (registro & indice_de_codigos::varios) == 0) {
        return igual(indices_->registros[registro - 1]);
    }
    if (codigo > 0 && registro == 0) {
        return false;
    }
    // A code of 0 or less, or one several clients hold: the few such
    // records, gathered once.
    const auto &outros = indices_->sem_codigo_unico();
    const auto [de, ate] = std::equal_range(
        outros.begin(), outros.end(), std::make_pair(codigo, static_cast<const cli *>(nullptr)),
        [](const auto &a, const auto &b) { return a.first < b.first; });
    return std::any_of(de, ate, [&](const auto &p) { return igual(p.second); });
}

bool atualizacao::sem_mudanca(const linha_da_planilha &l) const {
    return intocada(l.codigo, l);
}

bool atualizacao::mesmo_campo(coluna c, const linha_da_planilha &l, const cli &r) const {
    switch (c) {
    case col_nome:
        return mesmo_texto(l.nome, r.nome, lida_em_);
    case col_cpf:
        return mesmo_cpf(l.cpf, r.CPF, lida_em_);
    case col_renda:
        return mesma_renda(l.renda, l.valor_da_renda, r.renda);
    case col_dn:
        return mesma_data(l.dn, r.dn, lida_em_);
    case col_codigo:
    case total_colunas:
        break;
    }
    return l.codigo == r.codigo;
}

atualizacao::campos atualizacao::difere(const linha_da_planilha &l, const cli &r) const {
    campos d{};
    for (int c = col_nome; c < total_colunas; ++c) {
        d[c] = !mesmo_campo(static_cast<coluna>(c), l, r);
    }
    return d;
}

namespace {

// The same stored field, byte for byte (an income: the same number, or
// both not one).
bool mesmo_guardado(coluna c, const cli &a, const cli &b) {
    switch (c) {
    case col_nome:
        return std::strncmp(a.nome, b.nome, sizeof a.nome) == 0;
    case col_cpf:
        return std::strncmp(a.CPF, b.CPF, sizeof a.CPF) == 0;
    case col_renda:
        return a.renda == b.renda || (std::isnan(a.renda) && std::isnan(b.renda));
    case col_dn:
        return std::strncmp(a.dn, b.dn, sizeof a.dn) == 0;
    case col_codigo:
    case total_colunas:
        break;
    }
    return a.codigo == b.codigo;
}

// A stored field as a message shows it.
std::string mostra_guardado(coluna c, const cli &r) {
    switch (c) {
    case col_renda:
        return renda_como_na_planilha(r.renda);
    case col_nome:
        return entre_aspas_escapado(r.nome);
    case col_cpf:
        return entre_aspas_escapado(r.CPF);
    default:
        return entre_aspas_escapado(r.dn);
    }
}

// A row's cell as a message shows it.
std::string mostra_celula(coluna c, const linha_da_planilha &l) {
    switch (c) {
    case col_renda:
        return l.valor_da_renda ? renda_como_na_planilha(*l.valor_da_renda)
                                : entre_aspas_escapado(l.renda);
    case col_nome:
        return entre_aspas_escapado(l.nome);
    case col_cpf:
        return entre_aspas_escapado(l.cpf);
    default:
        return entre_aspas_escapado(l.dn);
    }
}

} // namespace

// The fields the row changes, against its base: one the sheet changed and
// the register did not is applied; one both changed, to different values,
// is a conflict, noted; the same value on both sides, nothing to do.
atualizacao::campos atualizacao::tres_vias(const linha_da_planilha &l, const cli &cliente,
                                           std::vector<nota_da_linha> &notas) const {
    campos mudou{};
    for (int k = col_nome; k < total_colunas; ++k) {
        const auto c = static_cast<coluna>(k);
        if (mesmo_campo(c, l, *l.base) || mesmo_campo(c, l, cliente)) {
            continue; // untouched in the sheet, or already as the sheet has it
        }
        if (mesmo_guardado(c, cliente, *l.base)) {
            mudou[c] = true;
            continue;
        }
        nota(notas, l, c, false,
             "código " + std::to_string(l.codigo) + ": " + std::string(colunas[c].extenso) +
                 ": cadastro " + mostra_guardado(c, *l.base) + " -> " +
                 mostra_guardado(c, cliente) + " depois da exportação; planilha -> " +
                 mostra_celula(c, l) +
                 "; escreva na planilha o valor que vale, ou exporte de novo");
    }
    return mudou;
}

// Only what changed is validated, by the rules of a new client's row; true
// when every changed field passes, its value in `a.valores`.
bool atualizacao::valida(const linha_da_planilha &l, alteracao &a,
                         std::vector<nota_da_linha> &notas) {
    const std::string_view valor[total_colunas] = {{}, l.nome, l.cpf, l.renda, l.dn};
    bool ok = true;
    const auto anota = [&](coluna c, std::optional<std::string> problema) {
        if (problema) {
            nota(notas, l, c, false, std::move(*problema));
            ok = false;
        }
    };
    for (int c = col_nome; c < total_colunas; ++c) {
        if (a.mudou[c]) {
            auto problema = confere_sem_controle(static_cast<coluna>(c), valor[c]);
            a.mudou[c] = !problema;
            anota(static_cast<coluna>(c), std::move(problema));
        }
    }
    if (a.mudou[col_nome]) {
        anota(col_nome, confere_nome(l.nome, a.valores));
    }
    if (a.mudou[col_cpf]) {
        anota(col_cpf, confere_cpf(l.cpf, a.valores));
    }
    if (a.mudou[col_renda]) {
        anota(col_renda,
              confere_renda(l.valor_da_renda, l.renda, renda_deve_ser_positiva, a.valores));
    }
    if (a.mudou[col_dn]) {
        anota(col_dn, confere_data(l.dn, a.valores));
    }
    return ok;
}

// One line per changed field, the stored value then the new one.
void atualizacao::relata(const linha_da_planilha &l, const alteracao &a) {
    const std::string codigo = "código " + std::to_string(l.codigo) + ": ";
    for (int k = col_nome; k < total_colunas; ++k) {
        const auto c = static_cast<coluna>(k);
        if (a.mudou[c]) {
            relato_ += codigo + std::string(colunas[c].extenso) + ": " +
                       mostra_guardado(c, *a.cliente) + " -> " + mostra_guardado(c, a.valores) +
                       '\n';
        }
    }
}

void atualizacao::compara(const linha_da_planilha &l, cli &cliente,
                          std::vector<nota_da_linha> &notas) {
    alteracao a{&cliente, cliente, {}};
    const std::size_t antes = notas.size();
    a.mudou = l.base != nullptr ? tres_vias(l, cliente, notas) : difere(l, cliente);
    if (notas.size() != antes || !valida(l, a, notas)) {
        return;
    }
    if (a.mudou[col_nome] && a.mudou[col_cpf]) {
        nota(notas, l, col_nome, true,
             "nome e CPF do código " + std::to_string(l.codigo) +
                 " mudaram; confira se é a mesma pessoa");
    }
    if (a.mudou[col_cpf]) {
        cpfs_novos_.push_back(
            {*numero_do_cpf(a.valores.CPF), l.linha, std::string(l.cpf), &cliente});
    }
    if (std::none_of(a.mudou.begin(), a.mudou.end(), [](bool m) { return m; })) {
        return;
    }
    relata(l, a);
    if (a.mudou[col_nome]) {
        a_ligar_.push_back(alteracoes_.size());
    }
    alteracoes_.push_back(a);
}

// A CPF a row gives a client (a new one, or a changed one) is repeated when
// an earlier such row gives the same, or when another client holds it once
// the sheet is applied: one walk of the register against the few CPFs of
// the rows, instead of a table of every CPF of the register.
void atualizacao::confere_cpfs(std::vector<nota_da_linha> &notas) {
    if (cpfs_novos_.empty()) {
        return;
    }
    constexpr std::uint64_t repetido = 1ull << 63; // beside the count of rows
    tabela_de_numeros<std::uint64_t, std::uint64_t> vistos;
    vistos.reserva(cpfs_novos_.size());
    std::vector<bool> avisar(cpfs_novos_.size(), false);
    std::vector<const cli *> mudaram;
    for (std::size_t i = 0; i < cpfs_novos_.size(); ++i) {
        std::uint64_t &v = vistos.valor(cpfs_novos_[i].numero);
        avisar[i] = v > 0;
        ++v;
        if (cpfs_novos_[i].dono != nullptr) {
            mudaram.push_back(cpfs_novos_[i].dono);
        }
    }
    // A client whose CPF the sheet changes no longer holds the former one.
    const conjunto_de_registros deixam_o_cpf(mudaram);
    for (const cli *aux = inicio_; aux != nullptr; aux = aux->prox) {
        if (const auto n = numero_do_cpf(aux->CPF)) {
            if (std::uint64_t *v = vistos.busca(*n); v != nullptr && !deixam_o_cpf.tem(aux)) {
                *v |= repetido;
            }
        }
    }
    for (std::size_t i = 0; i < cpfs_novos_.size(); ++i) {
        if (avisar[i] || (*vistos.busca(cpfs_novos_[i].numero) & repetido) != 0) {
            notas.push_back({cpfs_novos_[i].linha, col_cpf, true,
                             "CPF " + texto_visivel(cpfs_novos_[i].texto) + " repetido"});
        }
    }
}

// The register's clients whose code no row holds: all but those a row
// matched (each code is in one row once the update goes on), and the first
// few of them in list order, found by walking the list only until they are.
// A code not above zero is never a row's.
void atualizacao::procura_fora_da_planilha() {
    quantos_fora_ = no_cadastro_ - na_planilha_;
    const std::size_t a_nomear = std::min(quantos_fora_, nomeados_fora);
    for (const cli *r = inicio_; r != nullptr && fora_.size() < a_nomear; r = r->prox) {
        if (r->codigo <= 0 || !indices_->na_planilha.tem(static_cast<std::uint32_t>(r->codigo))) {
            fora_.push_back(r);
        }
    }
}

void atualizacao::conclui(std::vector<nota_da_linha> &notas) {
    confere_cpfs(notas);
    procura_fora_da_planilha();
    for (const auto &[codigo, linha] : codigos_da_planilha_) {
        const std::uint64_t quantas =
            *indices_->na_planilha.busca(static_cast<std::uint32_t>(codigo));
        if (quantas > 1) {
            notas.push_back({linha, col_codigo, false,
                             "código " + std::to_string(codigo) + " aparece em " +
                                 std::to_string(quantas) +
                                 " linhas; cada código só pode estar numa linha"});
        }
    }
}

void atualizacao::aplica(cli *&inicio, std::vector<cli *> &novos) {
    // Everything that may fail to allocate, before the list is touched.
    std::vector<cli *> a_inserir;
    a_inserir.reserve(a_ligar_.size());
    std::vector<const cli *> movidos;
    std::size_t proximo_novo = 0;
    for (const std::size_t k : a_ligar_) {
        if (k == cliente_a_incluir) {
            a_inserir.push_back(novos.at(proximo_novo++));
        } else {
            a_inserir.push_back(alteracoes_[k].cliente);
            movidos.push_back(alteracoes_[k].cliente);
        }
    }
    const conjunto_de_registros sai_do_lugar(movidos);
    for (const alteracao &a : alteracoes_) {
        cli &c = *a.cliente;
        if (a.mudou[col_nome]) {
            std::memcpy(c.nome, a.valores.nome, sizeof c.nome);
        }
        if (a.mudou[col_cpf]) {
            std::memcpy(c.CPF, a.valores.CPF, sizeof c.CPF);
        }
        if (a.mudou[col_renda]) {
            c.renda = a.valores.renda;
        }
        if (a.mudou[col_dn]) {
            std::memcpy(c.dn, a.valores.dn, sizeof c.dn);
        }
    }
    if (!movidos.empty()) {
        // One walk takes the renamed clients out; the others keep their order.
        for (cli **elo = &inicio; *elo != nullptr;) {
            if (sai_do_lugar.tem(*elo)) {
                *elo = (*elo)->prox;
            } else {
                elo = &(*elo)->prox;
            }
        }
    }
    insere_lote(inicio, a_inserir);
    novos.clear();
}
