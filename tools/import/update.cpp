#include "import/update.h"

#include "base/numbers.h"
#include "base/utf8.h"
#include "base/validation.h"
#include "common/csv.h"
#include "common/tool_support.h"
#include "register/client_list.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t max_nome = sizeof(cli::nome) - 1;

// Numbers (codes, CPF digits) to numbers in one open-addressed table: the
// register's million records cost a million probes into one array.
class mapa_de_numeros {
  public:
    void reserva(std::size_t n) {
        casas_.assign(std::bit_ceil(std::max<std::size_t>(64, 2 * n)), casa{});
        deslocamento_ = 64 - static_cast<unsigned>(std::countr_zero(casas_.size()));
        usadas_ = 0;
    }

    // The value of `n`, or null when absent.
    std::uint64_t *busca(std::uint64_t n) {
        if (casas_.empty()) {
            return nullptr;
        }
        const std::uint64_t chave = n + 1; // 0 marks an empty slot
        for (std::size_t i = posicao(chave);; i = (i + 1) & (casas_.size() - 1)) {
            if (casas_[i].chave == chave) {
                return &casas_[i].valor;
            }
            if (casas_[i].chave == 0) {
                return nullptr;
            }
        }
    }

    // The value of `n`, made 0 when absent.
    std::uint64_t &valor(std::uint64_t n) {
        if (2 * (usadas_ + 1) > casas_.size()) {
            cresce();
        }
        const std::uint64_t chave = n + 1;
        for (std::size_t i = posicao(chave);; i = (i + 1) & (casas_.size() - 1)) {
            if (casas_[i].chave == chave) {
                return casas_[i].valor;
            }
            if (casas_[i].chave == 0) {
                casas_[i].chave = chave;
                ++usadas_;
                return casas_[i].valor;
            }
        }
    }

    // Starts fetching the slot of `n`: built from a list, the table misses
    // the cache on nearly every number unless a few are fetched ahead.
    void antecipa(std::uint64_t n) const {
        if (!casas_.empty()) {
            __builtin_prefetch(&casas_[posicao(n + 1)]);
        }
    }

  private:
    struct casa {
        std::uint64_t chave = 0;
        std::uint64_t valor = 0;
    };

    std::size_t posicao(std::uint64_t chave) const {
        // Fibonacci hashing: the top bits of the product spread any keys.
        return static_cast<std::size_t>((chave * 0x9E3779B97F4A7C15u) >> deslocamento_);
    }

    void cresce() {
        std::vector<casa> antigas;
        antigas.swap(casas_);
        reserva(std::max<std::size_t>(64, antigas.size()));
        for (const casa &c : antigas) {
            if (c.chave != 0) {
                valor(c.chave - 1) = c.valor;
            }
        }
    }

    std::vector<casa> casas_;
    unsigned deslocamento_ = 64;
    std::size_t usadas_ = 0;
};

// The register's codes, each to the ordinal of its record, in one
// open-addressed array of 8-byte slots (a million records: 16 MiB, probed
// once each): the code in the high half, the ordinal plus one in the low
// half, its top bit set when more than one record holds the code.
class indice_de_codigos {
  public:
    static constexpr std::uint32_t varios = 0x80000000u;

    explicit indice_de_codigos(const std::vector<cli *> &registros)
        : casas_(std::bit_ceil(std::max<std::size_t>(64, 2 * registros.size())), 0),
          deslocamento_(64 - static_cast<unsigned>(std::countr_zero(casas_.size()))) {
        // A few records ahead, their slots are fetched while these go in.
        constexpr std::size_t adiante = 16;
        for (std::size_t i = 0; i < registros.size(); ++i) {
            if (i + adiante < registros.size()) {
                __builtin_prefetch(&casas_[posicao(codigo_de(*registros[i + adiante]))]);
            }
            poe(codigo_de(*registros[i]), static_cast<std::uint32_t>(i));
        }
    }

    // The ordinal plus one (0: no record holds it), with `varios` set when
    // more than one does.
    std::uint32_t busca(std::int32_t codigo) const {
        const std::uint32_t c = static_cast<std::uint32_t>(codigo);
        for (std::size_t i = posicao(c);; i = (i + 1) & (casas_.size() - 1)) {
            if (casas_[i] == 0) {
                return 0;
            }
            if (casas_[i] >> 32 == c) {
                return static_cast<std::uint32_t>(casas_[i]);
            }
        }
    }

  private:
    static std::uint32_t codigo_de(const cli &registro) {
        return static_cast<std::uint32_t>(registro.codigo);
    }

    std::size_t posicao(std::uint32_t codigo) const {
        return static_cast<std::size_t>(((codigo + 1ull) * 0x9E3779B97F4A7C15u) >> deslocamento_);
    }

    void poe(std::uint32_t codigo, std::uint32_t ordinal) {
        for (std::size_t i = posicao(codigo);; i = (i + 1) & (casas_.size() - 1)) {
            if (casas_[i] == 0) {
                casas_[i] = (std::uint64_t{codigo} << 32) | (ordinal + 1);
                return;
            }
            if (casas_[i] >> 32 == codigo) {
                casas_[i] |= varios;
                return;
            }
        }
    }

    std::vector<std::uint64_t> casas_;
    unsigned deslocamento_;
};

// A set of a few pointers, small enough to stay in the cache while the whole
// list is walked past it.
class conjunto_de_registros {
  public:
    explicit conjunto_de_registros(const std::vector<const cli *> &registros)
        : casas_(std::bit_ceil(std::max<std::size_t>(64, 4 * registros.size())), nullptr),
          deslocamento_(64 - static_cast<unsigned>(std::countr_zero(casas_.size()))) {
        for (const cli *r : registros) {
            std::size_t i = posicao(r);
            while (casas_[i] != nullptr && casas_[i] != r) {
                i = (i + 1) & (casas_.size() - 1);
            }
            casas_[i] = r;
        }
    }

    bool tem(const cli *r) const {
        for (std::size_t i = posicao(r);; i = (i + 1) & (casas_.size() - 1)) {
            if (casas_[i] == r) {
                return true;
            }
            if (casas_[i] == nullptr) {
                return false;
            }
        }
    }

  private:
    std::size_t posicao(const cli *r) const {
        return static_cast<std::size_t>(
            (reinterpret_cast<std::uintptr_t>(r) * 0x9E3779B97F4A7C15u) >> deslocamento_);
    }

    std::vector<const cli *> casas_;
    unsigned deslocamento_;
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

void copia_texto(char *destino, std::size_t tamanho, std::string_view texto) {
    std::memset(destino, 0, tamanho);
    texto.copy(destino, std::min(texto.size(), tamanho - 1));
}

void nota(std::vector<nota_da_linha> &notas, const linha_da_planilha &l, campo_da_linha campo,
          bool aviso, std::string motivo) {
    notas.push_back({l.linha, campo, aviso, std::move(motivo)});
}

std::string entre_aspas(std::string_view texto) {
    std::string s;
    s.reserve(texto.size() + 2);
    s += '"';
    s += texto;
    s += '"';
    return s;
}

constexpr const char *nome_do_campo[total_campos] = {"código", "nome", "CPF", "renda",
                                                     "data de nascimento"};

} // namespace

bool mesmo_texto(std::string_view celula, std::string_view guardado) {
    if (celula == guardado) {
        return true;
    }
    if (!tem_bytes_altos(guardado)) {
        return false;
    }
    if (!utf8_valido(guardado)) {
        std::string valido;
        acrescenta_utf8_valido(valido, guardado);
        if (celula == valido) {
            return true;
        }
    }
    return celula == windows1252_para_utf8(guardado);
}

bool mesmo_cpf(std::string_view celula, std::string_view guardado) {
    if (celula.size() == 11 || celula.size() == 14) {
        const auto da_celula = numero_do_cpf(celula);
        if (da_celula && da_celula == numero_do_cpf(guardado)) {
            return true;
        }
    }
    return mesmo_texto(celula, guardado);
}

bool mesma_data(std::string_view celula, std::string_view guardado) {
    const auto da_celula = dia_mes_ano(celula);
    if (da_celula && da_celula == dia_mes_ano(guardado)) {
        return true;
    }
    return mesmo_texto(celula, guardado);
}

bool mesma_renda(std::string_view celula, std::optional<double> valor, double guardada) {
    if (valor) {
        if (*valor == guardada) {
            return true;
        }
        for (const auto arredondamento : {arredondada(guardada, std::chars_format::scientific, 14),
                                          arredondada(guardada, std::chars_format::fixed, 2)}) {
            if (arredondamento && *arredondamento == *valor) {
                return true;
            }
        }
    }
    return celula == celula_da_renda(guardada, dialeto_csv::rfc4180) ||
           celula == celula_da_renda(guardada, dialeto_csv::planilha);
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

    std::vector<cli *> registros; // in list order
    indice_de_codigos codigos;
    // Codes of the sheet to the number of its rows holding them.
    mapa_de_numeros na_planilha;
};

atualizacao::atualizacao(cli *inicio)
    : inicio_(inicio), indices_(std::make_unique<indices>(inicio)),
      no_cadastro_(indices_->registros.size()) {}

atualizacao::~atualizacao() = default;

atualizacao::destino atualizacao::examina(const linha_da_planilha &l,
                                          std::vector<nota_da_linha> &notas) {
    const auto codigo = static_cast<std::uint32_t>(l.codigo);
    codigos_da_planilha_.emplace_back(l.codigo, l.linha);
    ++indices_->na_planilha.valor(codigo);
    if (cpf_mascarado(l.cpf)) {
        // Not echoed when it holds a control byte: it would reach the
        // terminal as it stands.
        nota(notas, l, campo_cpf, false,
             tem_caractere_de_controle(l.cpf) ? std::string("CPF: caractere de controle no valor")
                                              : "CPF mascarado: " + entre_aspas(l.cpf) +
                                                    "; exporte sem --mascara-cpf para atualizar");
        return destino::recusada;
    }
    const std::uint32_t registro = indices_->codigos.busca(l.codigo);
    if (registro == 0) {
        const std::string cpf(l.cpf);
        if (valida_cpf(cpf.c_str()) != 0) {
            cpfs_novos_.push_back({*numero_do_cpf(cpf), l.linha, cpf, nullptr});
        }
        ++incluidos_;
        a_ligar_.push_back(novo_cliente);
        return destino::nova;
    }
    if ((registro & indice_de_codigos::varios) != 0) {
        nota(notas, l, campo_codigo, false,
             "código " + std::to_string(l.codigo) +
                 " pertence a mais de um cliente do cadastro; não se sabe qual atualizar");
        return destino::recusada;
    }
    const std::size_t antes = notas.size();
    compara(l, *indices_->registros[(registro & ~indice_de_codigos::varios) - 1], notas);
    const bool recusada = std::any_of(notas.begin() + static_cast<std::ptrdiff_t>(antes),
                                      notas.end(), [](const nota_da_linha &n) { return !n.aviso; });
    return recusada ? destino::recusada : destino::conferida;
}

bool atualizacao::sem_mudanca(const linha_da_planilha &l) const {
    const std::uint32_t registro = indices_->codigos.busca(l.codigo);
    if (registro == 0 || (registro & indice_de_codigos::varios) != 0) {
        return false;
    }
    const cli &cliente = *indices_->registros[registro - 1];
    return mesmo_texto(l.nome, cliente.nome) && mesmo_cpf(l.cpf, cliente.CPF) &&
           mesma_renda(l.renda, l.valor_da_renda, cliente.renda) && mesma_data(l.dn, cliente.dn);
}

void atualizacao::compara(const linha_da_planilha &l, cli &cliente,
                          std::vector<nota_da_linha> &notas) {
    alteracao a{&cliente, cliente, {}};
    a.mudou[campo_nome] = !mesmo_texto(l.nome, cliente.nome);
    a.mudou[campo_cpf] = !mesmo_cpf(l.cpf, cliente.CPF);
    a.mudou[campo_renda] = !mesma_renda(l.renda, l.valor_da_renda, cliente.renda);
    a.mudou[campo_dn] = !mesma_data(l.dn, cliente.dn);
    const std::string_view valor[total_campos] = {{}, l.nome, l.cpf, l.renda, l.dn};
    bool ok = true;
    const auto problema = [&](campo_da_linha campo, std::string motivo) {
        nota(notas, l, campo, false, std::move(motivo));
        ok = false;
    };
    // Only what changed is validated, with the inclusion's rules.
    for (int c = campo_nome; c < total_campos; ++c) {
        if (a.mudou[c] && tem_caractere_de_controle(valor[c])) {
            problema(static_cast<campo_da_linha>(c),
                     std::string(c == campo_dn ? "dn" : nome_do_campo[c]) +
                         ": caractere de controle no valor");
            a.mudou[c] = false;
        }
    }
    if (a.mudou[campo_nome]) {
        if (l.nome.size() > max_nome) {
            problema(campo_nome, "nome com " + std::to_string(l.nome.size()) +
                                     " bytes; o limite é " + std::to_string(max_nome));
        }
        copia_texto(a.valores.nome, sizeof a.valores.nome, l.nome);
    }
    if (a.mudou[campo_cpf]) {
        copia_texto(a.valores.CPF, sizeof a.valores.CPF, l.cpf);
        if (l.cpf.size() >= sizeof a.valores.CPF || valida_cpf(a.valores.CPF) == 0) {
            problema(campo_cpf, "CPF inválido: " + entre_aspas(l.cpf));
        }
    }
    if (a.mudou[campo_renda]) {
        if (!l.valor_da_renda || !(*l.valor_da_renda > 0.0)) {
            problema(campo_renda, "renda inválida: " + entre_aspas(l.renda) +
                                      " (deve ser um número maior que zero)");
        } else {
            a.valores.renda = *l.valor_da_renda;
        }
    }
    if (a.mudou[campo_dn]) {
        copia_texto(a.valores.dn, sizeof a.valores.dn, l.dn);
        if (l.dn.size() >= sizeof a.valores.dn || !valida_data(a.valores.dn)) {
            problema(campo_dn, "data de nascimento inválida: " + entre_aspas(l.dn));
        }
    }
    if (!ok) {
        return;
    }
    if (a.mudou[campo_nome] && a.mudou[campo_cpf]) {
        nota(notas, l, campo_nome, true,
             "nome e CPF do código " + std::to_string(l.codigo) +
                 " mudaram; confira se é a mesma pessoa");
    }
    if (a.mudou[campo_cpf]) {
        cpfs_novos_.push_back(
            {*numero_do_cpf(a.valores.CPF), l.linha, std::string(l.cpf), &cliente});
    }
    if (std::none_of(a.mudou.begin(), a.mudou.end(), [](bool m) { return m; })) {
        return;
    }
    const std::string codigo = "código " + std::to_string(l.codigo) + ": ";
    for (int c = campo_nome; c < total_campos; ++c) {
        if (!a.mudou[c]) {
            continue;
        }
        relato_ += codigo;
        relato_ += nome_do_campo[c];
        relato_ += ": ";
        if (c == campo_renda) {
            relato_ += renda_como_na_planilha(cliente.renda) + " -> " +
                       renda_como_na_planilha(a.valores.renda);
        } else {
            const char *antes = c == campo_nome  ? cliente.nome
                                : c == campo_cpf ? cliente.CPF
                                                 : cliente.dn;
            const char *depois = c == campo_nome  ? a.valores.nome
                                 : c == campo_cpf ? a.valores.CPF
                                                  : a.valores.dn;
            relato_ += entre_aspas_escapado(antes) + " -> " + entre_aspas_escapado(depois);
        }
        relato_ += '\n';
    }
    if (a.mudou[campo_nome]) {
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
    mapa_de_numeros vistos;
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
            notas.push_back({cpfs_novos_[i].linha, campo_cpf, true,
                             "CPF " + cpfs_novos_[i].texto + " repetido"});
        }
    }
}

void atualizacao::conclui(std::vector<nota_da_linha> &notas) {
    confere_cpfs(notas);
    for (const auto &[codigo, linha] : codigos_da_planilha_) {
        const std::uint64_t quantas =
            *indices_->na_planilha.busca(static_cast<std::uint32_t>(codigo));
        if (quantas > 1) {
            notas.push_back({linha, campo_codigo, false,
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
        if (k == novo_cliente) {
            a_inserir.push_back(novos.at(proximo_novo++));
        } else {
            a_inserir.push_back(alteracoes_[k].cliente);
            movidos.push_back(alteracoes_[k].cliente);
        }
    }
    const conjunto_de_registros sai_do_lugar(movidos);
    for (const alteracao &a : alteracoes_) {
        cli &c = *a.cliente;
        if (a.mudou[campo_nome]) {
            std::memcpy(c.nome, a.valores.nome, sizeof c.nome);
        }
        if (a.mudou[campo_cpf]) {
            std::memcpy(c.CPF, a.valores.CPF, sizeof c.CPF);
        }
        if (a.mudou[campo_renda]) {
            c.renda = a.valores.renda;
        }
        if (a.mudou[campo_dn]) {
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
