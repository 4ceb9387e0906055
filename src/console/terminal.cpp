#include "console/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <termios.h>
#include <unistd.h>

namespace terminal {

namespace {

bool entrada_terminal = false;
bool saida_terminal = false;
termios modo_original{};
termios modo_de_tecla{};

// Read and written by the signal handlers.
volatile sig_atomic_t em_modo_tecla = 0;
volatile sig_atomic_t sinal = 0;
volatile sig_atomic_t continuado = 0;
int aviso[2] = {-1, -1};

constexpr int sinais_de_fim[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void aplica(const termios &modo) {
    int r;
    do {
        r = tcsetattr(STDIN_FILENO, TCSANOW, &modo);
    } while (r != 0 && errno == EINTR);
}

void ao_sinal_de_fim(int numero) {
    const int erro = errno;
    if (sinal == 0) {
        sinal = numero;
    }
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(aviso[1], &byte, 1);
    errno = erro;
}

void instala(int numero, void (*tratador)(int), int flags) {
    struct sigaction acao {};
    acao.sa_handler = tratador;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = flags;
    sigaction(numero, &acao, nullptr);
}

// Takes the signal with its default action (stop, or end the process), even
// from within its own handler, where it is blocked.
void recebe_acao_padrao(int numero) {
    instala(numero, SIG_DFL, 0);
    sigset_t conjunto;
    sigemptyset(&conjunto);
    sigaddset(&conjunto, numero);
    sigprocmask(SIG_UNBLOCK, &conjunto, nullptr);
    raise(numero);
}

void ao_parar(int) {
    const int erro = errno;
    if (em_modo_tecla) {
        aplica(modo_original);
    }
    recebe_acao_padrao(SIGTSTP);
    // Continued, or never stopped: the kernel ignores the stop when the
    // process group is orphaned (a program that is its session's leader,
    // started with no job-control shell). Either way the key is still
    // awaited, so single-key mode comes back.
    if (em_modo_tecla) {
        aplica(modo_de_tecla);
    }
    instala(SIGTSTP, ao_parar, SA_RESTART);
    errno = erro;
}

void ao_continuar(int) {
    const int erro = errno;
    continuado = 1;
    if (em_modo_tecla) {
        aplica(modo_de_tecla);
    }
    errno = erro;
}

// A crash still leaves the terminal as it was found.
void ao_falhar(int numero) {
    if (entrada_terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &modo_original);
    }
    recebe_acao_padrao(numero);
}

// The flag is cleared before the mode is put back, and the stop and continue
// handlers, which read the flag, are held off meanwhile: a continue between
// the two would otherwise bring single-key mode back for a line read.
void volta_ao_modo_original() {
    sigset_t conjunto;
    sigset_t anterior;
    sigemptyset(&conjunto);
    sigaddset(&conjunto, SIGTSTP);
    sigaddset(&conjunto, SIGCONT);
    sigprocmask(SIG_BLOCK, &conjunto, &anterior);
    em_modo_tecla = 0;
    aplica(modo_original);
    sigprocmask(SIG_SETMASK, &anterior, nullptr);
}

} // namespace

void inicia() {
    saida_terminal = isatty(STDOUT_FILENO) == 1;
    entrada_terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &modo_original) == 0;
    if (entrada_terminal) {
        modo_de_tecla = modo_original;
        modo_de_tecla.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        modo_de_tecla.c_cc[VMIN] = 1;
        modo_de_tecla.c_cc[VTIME] = 0;
        instala(SIGTSTP, ao_parar, SA_RESTART);
        instala(SIGCONT, ao_continuar, SA_RESTART);
    }
    if (pipe2(aviso, O_CLOEXEC | O_NONBLOCK) != 0) {
        aviso[0] = aviso[1] = -1;
    }
    for (int numero : sinais_de_fim) {
        instala(numero, ao_sinal_de_fim, SA_RESTART);
    }
    instala(SIGPIPE, SIG_IGN, 0);
    // A write past the file size limit fails with EFBIG, a failed save like
    // any other, instead of killing the run with a new file left behind.
    instala(SIGXFSZ, SIG_IGN, 0);
    for (int numero : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        instala(numero, ao_falhar, SA_RESETHAND);
    }
}

bool entrada_eh_terminal() {
    return entrada_terminal;
}
bool saida_eh_terminal() {
    return saida_terminal;
}

void modo_tecla() {
    if (entrada_terminal && !em_modo_tecla) {
        em_modo_tecla = 1;
        aplica(modo_de_tecla);
    }
}

void modo_linha() {
    if (entrada_terminal && em_modo_tecla) {
        volta_ao_modo_original();
    }
}

void restaura() {
    if (entrada_terminal) {
        volta_ao_modo_original();
    }
}

bool foi_continuado() {
    const bool sim = continuado != 0;
    continuado = 0;
    return sim;
}

int sinal_recebido() {
    return sinal;
}

int aviso_de_sinal() {
    return aviso[0];
}

void termina_processo(int status) {
    if (const int numero = sinal; numero != 0) {
        recebe_acao_padrao(numero);
        _exit(128 + numero);
    }
    std::exit(status);
}

} // namespace terminal
