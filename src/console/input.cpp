#include "console/input.h"

#include "base/numbers.h"
#include "console/output.h"
#include "console/terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace console {

namespace {

char entrada[1 << 12];
std::size_t lido = 0;     // first byte not yet taken
std::size_t recebido = 0; // end of the bytes received
bool fim_da_entrada = false;

// How long the rest of a key that sends several bytes may take to arrive.
constexpr int espera_resto_tecla_ms = 30;
// Longest number line looked at; a longer one is no number.
constexpr std::size_t linha_numero_max = 4096;
// Longest escape sequence taken as one key; a longer run of parameter bytes
// is cut there, so a key never needs more than the buffer holds.
constexpr std::size_t sequencia_max = 32;

std::size_t disponivel() {
    return recebido - lido;
}

[[noreturn]] void encerra_leitura() {
    throw entrada_encerrada{};
}

// Waits at most `espera_ms` (-1: no limit) for one of `espera`, as poll.
// When the process was stopped and continued since the last look,
// `ao_continuar` (unless null) first shows the screen again and what it
// wrote is written out. The continue signal is held off from that look until
// the wait, which lets it in atomically: a stop and continue between the two
// still ends the wait, and the next look sees it.
int aguarda(pollfd *espera, nfds_t quantos, int espera_ms, redesenho ao_continuar) {
    sigset_t continuar;
    sigset_t anterior;
    sigemptyset(&continuar);
    sigaddset(&continuar, SIGCONT);
    sigprocmask(SIG_BLOCK, &continuar, &anterior);
    if (ao_continuar != nullptr && terminal::foi_continuado()) {
        ao_continuar();
        descarrega();
    }
    const timespec limite{espera_ms / 1000, (espera_ms % 1000) * 1'000'000L};
    const int prontos = ppoll(espera, quantos, espera_ms < 0 ? nullptr : &limite, &anterior);
    const int erro = errno;
    sigprocmask(SIG_SETMASK, &anterior, nullptr);
    errno = erro;
    return prontos;
}

// Reads more bytes into the buffer, waiting at most `espera_ms` (-1: no
// limit). False when none came in time or input ended. When the process was
// stopped and continued meanwhile, `ao_continuar` (unless null) shows the
// screen again: the shell wrote over it, and the terminal dropped what was
// typed of a line.
bool recebe(int espera_ms, redesenho ao_continuar = nullptr) {
    if (lido == recebido) {
        lido = recebido = 0;
    } else if (recebido == sizeof entrada) {
        std::memmove(entrada, entrada + lido, disponivel());
        recebido -= lido;
        lido = 0;
    }
    if (recebido == sizeof entrada) {
        return true; // full of bytes nobody took yet
    }
    for (;;) {
        if (terminal::sinal_recebido() != 0 || console_perdida()) {
            encerra_leitura();
        }
        if (fim_da_entrada) {
            return false;
        }
        pollfd espera[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal::aviso_de_sinal(), POLLIN, 0}};
        const int prontos = aguarda(espera, espera[1].fd >= 0 ? 2 : 1, espera_ms, ao_continuar);
        if (prontos == 0) {
            return false;
        }
        if (prontos < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            fim_da_entrada = true;
            return false;
        }
        if (espera[1].revents != 0) {
            continue;
        }
        const ssize_t n = read(STDIN_FILENO, entrada + recebido, sizeof entrada - recebido);
        if (n > 0) {
            recebido += static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        fim_da_entrada = true; // 0 bytes, or the terminal hung up
        return false;
    }
}

// Checks, before a read, that the run may go on.
void prepara_leitura() {
    descarrega();
    if (terminal::sinal_recebido() != 0 || console_perdida() ||
        (fim_da_entrada && disponivel() == 0)) {
        encerra_leitura();
    }
}

bool continuacao(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Bytes of the keystroke at the start of `p`; `completa` is false when more
// bytes could still belong to it.
std::size_t tamanho_da_tecla(const unsigned char *p, std::size_t n, bool &completa) {
    completa = true;
    if (p[0] == 0x1B) {
        if (n < 2) {
            completa = false;
            return 1;
        }
        if (p[1] == 'O') {
            completa = n >= 3;
            return completa ? 3 : 2;
        }
        if (p[1] != '[') {
            return 1;
        }
        std::size_t i = 2;
        while (i < n && i < sequencia_max && p[i] >= 0x20 && p[i] <= 0x3F) {
            ++i;
        }
        if (i == sequencia_max) {
            return i;
        }
        if (i == n) {
            completa = false;
            return i;
        }
        return (p[i] >= 0x40 && p[i] <= 0x7E) ? i + 1 : i;
    }
    std::size_t seguintes = 0;
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        seguintes = 1;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        seguintes = 2;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        seguintes = 3;
    }
    std::size_t i = 1;
    while (i <= seguintes && i < n && continuacao(p[i])) {
        ++i;
    }
    if (i <= seguintes && i == n) {
        completa = false;
        return i;
    }
    return i <= seguintes ? 1 : i;
}

// Whether a key is shown as it is when echoed: controls but line ends and tabs
// are not.
bool ecoa(unsigned char c) {
    return c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F);
}

// Restores the line mode however the wait for a key ends.
struct espera_de_tecla {
    espera_de_tecla() { terminal::modo_tecla(); }
    ~espera_de_tecla() { terminal::modo_linha(); }
    espera_de_tecla(const espera_de_tecla &) = delete;
    espera_de_tecla &operator=(const espera_de_tecla &) = delete;
};

int le_tecla(bool mostra, redesenho redesenha) {
    // As for a line: only a stop while the key is awaited concerns it.
    terminal::foi_continuado();
    prepara_leitura();
    bool completa = false;
    std::size_t tamanho = 0;
    {
        std::optional<espera_de_tecla> modo;
        if (disponivel() == 0) {
            modo.emplace();
            if (!recebe(-1, redesenha != nullptr ? redesenha : reescreve_ultima_linha)) {
                encerra_leitura();
            }
        }
        const int resto_ms = terminal::entrada_eh_terminal() ? espera_resto_tecla_ms : 0;
        for (;;) {
            const auto *p = reinterpret_cast<const unsigned char *>(entrada + lido);
            tamanho = tamanho_da_tecla(p, disponivel(), completa);
            if (completa || !recebe(resto_ms)) {
                break;
            }
        }
    }
    const auto *tecla = reinterpret_cast<const unsigned char *>(entrada + lido);
    lido += tamanho;
    const bool sequencia = tecla[0] == 0x1B;
    if (mostra && !sequencia && ecoa(tecla[0])) {
        escreve({reinterpret_cast<const char *>(tecla), tamanho});
    }
    return sequencia && tamanho > 1 ? tecla_especial : tecla[0];
}

// Appends to `linha` what of `texto` fits in `limite` bytes; `cortada` is
// set when some did not.
void acrescenta_o_que_cabe(std::string &linha, std::string_view texto, std::size_t limite,
                           bool &cortada) {
    const std::size_t cabe = std::min(texto.size(), limite - linha.size());
    linha.append(texto.data(), cabe);
    cortada = cortada || cabe < texto.size();
}

// Appends to `linha` the bytes of `trecho`, a part of one line, but the
// escape sequences that editing keys send (an arrow's ESC [ D, ESC O H),
// as tamanho_da_tecla tells them: the terminal's line editing leaves them in
// the line, and no entry means them. A lone ESC, or one before any other
// byte, stays. Keeps at most `limite` bytes (`cortada` set when some were
// left out). Returns how many bytes of `trecho` it took: fewer when it ends
// in the start of a sequence that bytes not yet received may complete,
// unless `fim_da_linha` says none will come (a sequence cut short there is
// dropped).
std::size_t acrescenta_sem_sequencias(std::string &linha, std::string_view trecho,
                                      std::size_t limite, bool fim_da_linha, bool &cortada) {
    std::size_t i = 0;
    while (i < trecho.size()) {
        const void *esc = std::memchr(trecho.data() + i, 0x1B, trecho.size() - i);
        const std::size_t texto =
            esc ? static_cast<std::size_t>(static_cast<const char *>(esc) - trecho.data()) - i
                : trecho.size() - i;
        acrescenta_o_que_cabe(linha, trecho.substr(i, texto), limite, cortada);
        i += texto;
        if (i == trecho.size()) {
            break;
        }
        bool completa = false;
        const std::size_t n =
            tamanho_da_tecla(reinterpret_cast<const unsigned char *>(trecho.data() + i),
                             trecho.size() - i, completa);
        if (!completa && !fim_da_linha) {
            return i;
        }
        if (n == 1) {
            acrescenta_o_que_cabe(linha, trecho.substr(i, 1), limite, cortada);
        }
        i += n;
    }
    return trecho.size();
}

// Reads one line into `linha`, keeping at most `limite` bytes of it once the
// editing keys' sequences are dropped; true when the line was longer and its
// rest was dropped.
bool le_linha(std::string &linha, std::size_t limite) {
    // A stop before the prompt reaches the screen is no concern of it: the
    // flag is cleared before the output is written, never after.
    terminal::foi_continuado();
    prepara_leitura();
    linha.clear();
    bool algum = false;
    bool cortada = false;
    bool sem_mais = false; // input ended within the line
    for (;;) {
        const char *inicio = entrada + lido;
        const auto *quebra = static_cast<const char *>(std::memchr(inicio, '\n', disponivel()));
        const std::size_t trecho =
            quebra ? static_cast<std::size_t>(quebra - inicio) : disponivel();
        algum = algum || trecho > 0;
        lido += acrescenta_sem_sequencias(linha, {inicio, trecho}, limite,
                                          quebra != nullptr || sem_mais, cortada);
        if (quebra) {
            ++lido;
            return cortada;
        }
        if (sem_mais) {
            if (!algum) {
                encerra_leitura();
            }
            return cortada; // the last line of the input has no "\n"
        }
        sem_mais = !recebe(-1, reescreve_ultima_linha);
    }
}

template <typename Numero>
std::optional<Numero> le_numero(std::optional<Numero> (*converte)(std::string_view)) {
    for (;;) {
        std::string linha;
        const bool cortada = le_linha(linha, linha_numero_max);
        if (cortada) {
            return std::nullopt;
        }
        if (!sem_brancos(linha).empty()) {
            return converte(linha);
        }
    }
}

} // namespace

int getch(redesenho redesenha) {
    return le_tecla(false, redesenha);
}

bool espera_tecla() {
    try {
        getch();
    } catch (const entrada_encerrada &) {
        return true;
    }
    return false;
}

int getche(redesenho redesenha) {
    return le_tecla(true, redesenha);
}

void gets(char *destino, std::size_t tamanho) {
    std::string linha;
    le_linha(linha, tamanho);
    const std::size_t guarda = corte_utf8(linha, tamanho - 1);
    std::memcpy(destino, linha.data(), guarda);
    destino[guarda] = '\0';
}

std::optional<std::int32_t> le_inteiro() {
    return le_numero<std::int32_t>(converte_inteiro);
}

std::optional<double> le_real() {
    return le_numero<double>(converte_real);
}

std::size_t corte_utf8(std::string_view linha, std::size_t limite) {
    if (linha.size() <= limite) {
        return linha.size();
    }
    if (!continuacao(static_cast<unsigned char>(linha[limite]))) {
        return limite;
    }
    for (std::size_t j = limite; j > 0 && limite - j < 3;) {
        --j;
        const auto c = static_cast<unsigned char>(linha[j]);
        if (!continuacao(c)) {
            return c >= 0xC0 ? j : limite;
        }
    }
    return limite;
}

} // namespace console
