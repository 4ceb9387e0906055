#include "common/arguments.h"

#include "common/standard_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// "-" alone is an operand: the name of a file, or a text to search for.
bool parece_opcao(std::string_view argumento) {
    return argumento.size() > 1 && argumento[0] == '-';
}

// The row of the table `argumento` names, or null; `apos_igual` gets the
// value written after '=' in the same argument, or null.
const opcao *acha_opcao(std::span<const opcao> opcoes, std::string_view argumento,
                        const char *&apos_igual) {
    apos_igual = nullptr;
    for (const opcao &o : opcoes) {
        if (argumento == o.nome) {
            return &o;
        }
        const bool com_igual = o.com_valor && o.valor_apos_igual &&
                               argumento.size() > o.nome.size() && argumento.starts_with(o.nome) &&
                               argumento[o.nome.size()] == '=';
        if (com_igual) {
            apos_igual = argumento.data() + o.nome.size() + 1;
            return &o;
        }
    }
    return nullptr;
}

int escreve_ajuda(const regras_de_argumentos &r) {
    return escreve_saida(r.ajuda) ? status_ok : r.status_ajuda_falhou;
}

// Reads the option argv[i] names, and its value, moving `i` past it.
std::optional<erro_de_uso> le_opcao(const regras_de_argumentos &r, int argc, char **argv, int &i,
                                    std::vector<bool> &dadas, const trata_opcao &trata) {
    const char *valor = nullptr;
    const opcao *o = acha_opcao(r.opcoes, argv[i], valor);
    if (o == nullptr) {
        return erro_de_uso{r.opcao_desconhecida, r.mostra_opcao_desconhecida ? argv[i] : nullptr};
    }
    const auto dada = dadas.begin() + (o - r.opcoes.data());
    if (*dada && o->so_uma_vez != nullptr) {
        return erro_de_uso{o->so_uma_vez};
    }
    *dada = true;
    if (o->com_valor && valor == nullptr) {
        if (i + 1 == argc) {
            return o->sem_valor != nullptr ? erro_de_uso{o->sem_valor}
                                           : erro_de_uso{r.falta_valor, argv[i]};
        }
        valor = argv[++i];
    }
    return trata(o->id, valor);
}

} // namespace

std::optional<int> le_argumentos(const regras_de_argumentos &r, int argc, char **argv,
                                 const trata_opcao &trata, std::vector<const char *> &operandos) {
    operandos.clear();
    std::vector<bool> dadas(r.opcoes.size(), false); // per row: given already
    bool opcoes = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argumento = argv[i];
        if (opcoes && argumento == "--") {
            opcoes = false;
        } else if (opcoes && argumento == "--help") {
            return escreve_ajuda(r);
        } else if (opcoes && parece_opcao(argumento)) {
            if (const auto erro = le_opcao(r, argc, argv, i, dadas, trata)) {
                return relata_erro_de_uso(r, *erro);
            }
        } else if (operandos.size() == r.maximo_de_operandos) {
            return relata_erro_de_uso(r, {r.operando_a_mais, argv[i]});
        } else {
            operandos.push_back(argv[i]);
            opcoes = opcoes && !r.operandos_por_ultimo;
        }
    }
    return std::nullopt;
}

int relata_erro_de_uso(const regras_de_argumentos &r, const erro_de_uso &e) {
    if (e.motivo != nullptr && e.argumento != nullptr) {
        avisa(r, "%s: %s", e.motivo, e.argumento);
    } else if (e.motivo != nullptr) {
        avisa(r, "%s", e.motivo);
    }
    std::fputs(r.uso, stderr);
    return r.status_de_uso;
}

void avisa(const regras_de_argumentos &r, const char *formato, ...) {
    // As large as the buffer glibc's fprintf gathers a line for an
    // unbuffered stream in, so that a line goes out in as many writes as
    // fprintf gave it.
    char linha[8192];
    std::va_list valores;
    va_start(valores, formato);
    std::va_list copia;
    va_copy(copia, valores);
    const std::size_t nome = std::strlen(r.comando) + 2; // "COMANDO: "
    int texto = -1;
    if (nome < sizeof linha) {
        std::snprintf(linha, sizeof linha, "%s: ", r.comando);
        texto = std::vsnprintf(linha + nome, sizeof linha - nome, formato, valores);
    }
    if (texto >= 0 && nome + static_cast<std::size_t>(texto) < sizeof linha) {
        const std::size_t tamanho = nome + static_cast<std::size_t>(texto);
        linha[tamanho] = '\n'; // over the terminator
        std::fwrite(linha, 1, tamanho + 1, stderr);
    } else { // longer than the buffer: the same bytes, in pieces
        std::fprintf(stderr, "%s: ", r.comando);
        std::vfprintf(stderr, formato, copia);
        std::fputc('\n', stderr);
    }
    va_end(copia);
    va_end(valores);
}
