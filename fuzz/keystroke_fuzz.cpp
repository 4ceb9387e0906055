// Feeds random keystroke streams to cad_client through pipes, each run in a
// fresh directory with a random former register, and checks that the run
// ends (by itself, or at the end of its input) with status 0 and a whole
// register: 72 bytes per record, in name order, no new file left behind.
//
//   keystroke_fuzz PROGRAM RUNS [SEED] [FAILURE_DIR]
//
// A failing stream is written to FAILURE_DIR (default ".") for replay:
//   PROGRAM < stream, in a directory holding the register saved beside it.
#include "oracle.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using gerador = std::mt19937_64;

std::string le_arquivo(const std::string &caminho) {
    std::ifstream in(caminho, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void grava_arquivo(const std::string &caminho, const std::string &bytes) {
    std::ofstream(caminho, std::ios::binary) << bytes;
}

std::string imagem(gerador &g) {
    static const char *const nomes[] = {"Ana", "ana", "Bruno", "zeca", "Maria", "", "\xFF\xFE"};
    // One code in eight is an arbitrary 32-bit value; the others lie in 0 to 19, so records in one
    // register can easily share a code.
    const auto codigo = static_cast<std::int32_t>(g() % 8 == 0 ? g() : g() % 20);
    const double renda = static_cast<double>(g() % 100000) / 4;
    std::string img = oracle::encode(
        {codigo, nomes[g() % std::size(nomes)], "111.444.777-35", renda, "01/01/2000"});
    // One image in ten keeps its length but has random bytes throughout, so its texts may lack a
    // terminator and its renda may be any bit pattern.
    if (g() % 10 == 0) {
        for (char &c : img) {
            c = static_cast<char>(g());
        }
    }
    return img;
}

// The images are not sorted here, while confere demands name order, so the program under test has
// to order them itself.
std::string registro_anterior(gerador &g) {
    std::string bytes;
    const int n = static_cast<int>(g() % 12);
    for (int i = 0; i < n; ++i) {
        bytes += imagem(g);
    }
    // The tail is 0 to 71 bytes long, so it never makes up a whole image.
    if (g() % 5 == 0) {
        bytes.append(g() % 72, 'x'); // a short last image
    }
    return bytes;
}

// Mostly what an operator types (menu digits, codes, valid entries, line
// ends), with some escape sequences, control bytes and raw bytes.
std::string teclas(gerador &g) {
    static const char *const pedacos[] = {
        "1",
        "2",
        "3",
        "4",
        "5",
        "6",
        " ",
        "\n",
        "s",
        "n",
        "A",
        "z",
        "7",
        "0",
        "-5\n",
        "010\n",
        "12\n",
        "99999999999\n",
        "Fulano de Tal\n",
        "111.444.777-35\n",
        "123.456.789-09\n",
        "11144477735\n",
        "1500\n",
        "1.5e3\n",
        "inf\n",
        "0\n",
        "29/02/2000\n",
        "31/04/2001\n",
        "01/01/0001\n",
        "\x1b[A",
        "\x1b[1;5D",
        "\x1bOP",
        "\x1b",
        "\x7f",
        "\x03",
        "\x04",
        "\x1a",
        "\r",
        "\t",
        "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww", // a name too long
    };
    std::string bytes;
    const int n = static_cast<int>(g() % 300);
    for (int i = 0; i < n; ++i) {
        // About one piece in twenty is a single arbitrary byte, zero included; std::string keeps
        // it because its length, not a terminator, delimits the stream.
        if (g() % 20 == 0) {
            bytes += static_cast<char>(g());
        } else {
            bytes += pedacos[g() % std::size(pedacos)];
        }
    }
    return bytes;
}

// status is the raw word from waitpid, to be taken apart with WIFEXITED and its companions. When
// executa returns with terminou false, it comes from the wait after the forced kill.
struct resultado {
    bool terminou = false;
    int status = 0;
};

// Runs the program once with entrada as its standard input and dir as its current directory. The
// parent feeds the pipe, closes it, then polls for the end, so the program meets end of input
// after the last byte. A failure to enter dir shows up as exit status 126, a failure to start the
// program as 127.
resultado executa(const char *programa, const std::string &dir, const std::string &entrada) {
    int p[2];
    if (pipe(p) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(p[0], STDIN_FILENO);
        close(p[0]);
        // A write end left open in the child would keep its own standard input from ever reaching
        // end of file.
        close(p[1]);
        const int nulo = open("/dev/null", O_WRONLY);
        dup2(nulo, STDOUT_FILENO);
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        // A new session has no controlling terminal, so the program cannot reach the operator's
        // through /dev/tty.
        setsid();
        // A sanitizer report ends the run with status 86, which main treats like any other nonzero
        // status.
        setenv("ASAN_OPTIONS", "exitcode=86:detect_leaks=1", 1);
        setenv("UBSAN_OPTIONS", "exitcode=86:halt_on_error=1", 1);
        execl(programa, programa, static_cast<char *>(nullptr));
        _exit(127);
    }
    // With no reader left but the child, write fails with EPIPE once the child has gone, instead
    // of blocking on a full pipe.
    close(p[0]);
    // The program may end before it reads everything.
    const char *d = entrada.data();
    std::size_t resta = entrada.size();
    while (resta > 0) {
        const ssize_t n = write(p[1], d, resta);
        if (n <= 0) {
            break;
        }
        d += n;
        resta -= static_cast<std::size_t>(n);
    }
    close(p[1]);
    resultado r;
    // The 20 seconds count from the end of the feeding, not from the start of the program.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const pid_t w = waitpid(pid, &r.status, WNOHANG);
        if (w == pid) {
            r.terminou = true;
            return r;
        }
        if (std::chrono::steady_clock::now() > limite) {
            kill(pid, SIGKILL);
            // Reaps the killed child so that no zombie stays behind; terminou is still false.
            waitpid(pid, &r.status, 0);
            return r;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Empty when the register is whole, else what is wrong with it.
std::string confere(const std::string &dir) {
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        if (e.path().filename() != "clientes.txt") {
            return "left behind: " + e.path().filename().string();
        }
    }
    if (!std::filesystem::exists(dir + "/clientes.txt")) {
        return "no register after a run that ended with status 0";
    }
    const std::string bytes = le_arquivo(dir + "/clientes.txt");
    // An empty register passes: 0 is a multiple of 72 and the loop below has no pair to compare.
    if (bytes.size() % 72 != 0) {
        return "register of " + std::to_string(bytes.size()) + " bytes";
    }
    const std::vector<oracle::Record> lista = oracle::decode_file(bytes);
    for (std::size_t i = 1; i < lista.size(); ++i) {
        // Only a name that sorts before its predecessor is an error, so equal names pass.
        if (oracle::name_less(lista[i].nome, lista[i - 1].nome)) {
            return "register out of name order at record " + std::to_string(i);
        }
    }
    return {};
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM RUNS [SEED] [FAILURE_DIR]\n", argv[0]);
        return 2;
    }
    // Each run starts in its own directory.
    const std::string caminho = std::filesystem::absolute(argv[1]).string();
    const char *programa = caminho.c_str();
    const long execucoes = std::atol(argv[2]);
    const std::uint64_t semente =
        argc > 3 ? std::strtoull(argv[3], nullptr, 10) : std::random_device{}();
    const std::string falhas = argc > 4 ? argv[4] : ".";
    gerador g(semente);
    // Without this, writing to a program that has already ended would kill the fuzzer itself;
    // executa relies on write returning an error.
    signal(SIGPIPE, SIG_IGN);
    long bytes = 0;
    for (long i = 0; i < execucoes; ++i) {
        char modelo[] = "/tmp/cad_keys.XXXXXX";
        if (mkdtemp(modelo) == nullptr) {
            std::perror("mkdtemp");
            return 2;
        }
        const std::string dir = modelo;
        const std::string anterior = registro_anterior(g);
        // One run in six starts with no register file; its images are drawn all the same.
        if (g() % 6 != 0) {
            grava_arquivo(dir + "/clientes.txt", anterior);
        }
        const std::string entrada = teclas(g);
        bytes += static_cast<long>(entrada.size());
        const resultado r = executa(programa, dir, entrada);
        std::string erro;
        if (!r.terminou) {
            erro = "did not end within 20 s of its input's end";
        } else if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
            erro = WIFEXITED(r.status) ? "exit status " + std::to_string(WEXITSTATUS(r.status))
                                       : "killed by signal " + std::to_string(WTERMSIG(r.status));
        } else {
            erro = confere(dir);
        }
        // The run's directory is kept on failure, since remove_all is reached only after a run
        // that passed.
        if (!erro.empty()) {
            const std::string base = falhas + "/keystroke-failure-" + std::to_string(i);
            grava_arquivo(base + ".keys", entrada);
            grava_arquivo(base + ".clientes.txt", anterior);
            std::fprintf(stderr, "run %ld (seed %llu): %s; input in %s.keys\n", i,
                         static_cast<unsigned long long>(semente), erro.c_str(), base.c_str());
            return 1;
        }
        std::filesystem::remove_all(dir);
    }
    std::printf("keystroke_fuzz: %ld runs, %ld bytes of input, seed %llu: all ended with a whole "
                "register\n",
                execucoes, bytes, static_cast<unsigned long long>(semente));
    return 0;
}
