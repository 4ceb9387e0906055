#include "fault_support.h"

#include <algorithm>
#include <cstring>
#include <grp.h>
#include <pty.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace faults {

std::vector<oracle::Record> clientes_de_exemplo(std::size_t n, unsigned semente) {
    static const char *const nomes[] = {"Ana",  "ana", "ANA",  "Bruno", "Carla",          "carlos",
                                        "Davi", "Eva", "Zeca", "zoe",   "Maria da Silva", "Mario"};
    std::mt19937 gerador(semente);
    std::vector<oracle::Record> registros;
    registros.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        oracle::Record r;
        r.codigo = static_cast<std::int32_t>(i + 1);
        r.nome = std::string(nomes[gerador() % std::size(nomes)]) + " " +
                 std::to_string(gerador() % 100000);
        r.cpf = "111.444.777-35";
        r.renda = 1000.0 + static_cast<double>(gerador() % 100000) / 8;
        r.dn = "01/02/1990";
        registros.push_back(r);
    }
    return registros;
}

antes_e_depois desordenado_e_salvo(const std::vector<oracle::Record> &registros) {
    auto ordem = oracle::insertion_order(registros);
    std::reverse(ordem.begin(), ordem.end());
    // Equal names keep the former file's order.
    return {oracle::encode_all(ordem), oracle::encode_all(oracle::insertion_order(ordem))};
}

std::vector<std::string> temporarios(const std::string &dir) {
    std::vector<std::string> achados;
    for (const std::string &nome : e2e::list_dir(dir)) {
        if (nome.starts_with(".clientes.txt.")) {
            achados.push_back(nome);
        }
    }
    return achados;
}

desfecho confere_arquivo(const std::string &dir, const std::string &antigo,
                         const std::string &novo) {
    const std::string agora = e2e::read_file(dir + "/clientes.txt");
    if (agora == antigo) {
        return desfecho::antigo;
    }
    return agora == novo ? desfecho::novo : desfecho::outro;
}

::testing::AssertionResult mesmos_bytes(const std::string &esperado, const std::string &obtido) {
    if (esperado == obtido) {
        return ::testing::AssertionSuccess();
    }
    std::size_t i = 0;
    while (i < esperado.size() && i < obtido.size() && esperado[i] == obtido[i]) {
        ++i;
    }
    const std::size_t registro = i / 72;
    const auto trecho = [registro](const std::string &s) {
        return ::testing::PrintToString(s.substr(std::min(s.size(), registro * 72), 72));
    };
    return ::testing::AssertionFailure()
           << "expected " << esperado.size() << " bytes, got " << obtido.size()
           << "; first difference at byte " << i << ", record " << registro << ": expected "
           << trecho(esperado) << ", got " << trecho(obtido);
}

termios modo_inicial() {
    int mestre = -1;
    int escravo = -1;
    termios t{};
    if (openpty(&mestre, &escravo, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(mestre, &t);
        close(mestre);
        close(escravo);
    }
    return t;
}

bool mesmo_modo(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

bool comeca_a_gravar(e2e::TerminalSession &s, const std::string &dir) {
    using namespace std::chrono_literals;
    if (!s.expect("PARA FINALIZAR:", 20s)) {
        return false;
    }
    s.key('6');
    if (!s.expect("continuar\t")) {
        return false;
    }
    s.key(' ');
    const auto limite = std::chrono::steady_clock::now() + 20s;
    while (temporarios(dir).empty()) {
        if (std::chrono::steady_clock::now() > limite) {
            ADD_FAILURE() << "the save never started";
            return false;
        }
        std::this_thread::sleep_for(200us);
    }
    return true;
}

const antes_e_depois &registro_grande() {
    static const antes_e_depois r = desordenado_e_salvo(clientes_de_exemplo(200000, 7));
    return r;
}

e2e::Options preparado(std::function<void()> antes_do_exec) {
    e2e::Options o;
    o.before_exec = std::move(antes_do_exec);
    return o;
}

e2e::Options com_ambiente(std::vector<std::string> ambiente) {
    e2e::Options o;
    o.env = std::move(ambiente);
    return o;
}

void sem_core() {
    limita(RLIMIT_CORE, 0);
}

void limita(int recurso, rlim_t valor) {
    rlimit r{valor, valor};
    setrlimit(static_cast<__rlimit_resource>(recurso), &r);
}

bool pode_trocar_usuario() {
    return geteuid() == 0;
}

void vira_nobody() {
    constexpr uid_t nobody = 65534;
    constexpr gid_t nogroup = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0) {
        _exit(125);
    }
}

void entrega_a_nobody(const std::string &path) {
    if (lchown(path.c_str(), 65534, 65534) != 0) {
        return;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        for (const std::string &nome : e2e::list_dir(path)) {
            [[maybe_unused]] int r = lchown((path + "/" + nome).c_str(), 65534, 65534);
        }
    }
}

namespace {

// A copy of the program in a directory of its own that every user may enter,
// removed when the tests end.
class copia_acessivel {
  public:
    copia_acessivel() {
        std::string modelo = "/tmp/cad_client_prog.XXXXXX";
        if (mkdtemp(modelo.data()) == nullptr) {
            return;
        }
        diretorio_ = modelo;
        chmod(diretorio_.c_str(), 0755);
        programa_ = diretorio_ + "/cad_client";
        e2e::write_file(programa_, e2e::read_file(CAD_CLIENT_BIN), 0755);
    }
    ~copia_acessivel() {
        unlink(programa_.c_str());
        rmdir(diretorio_.c_str());
    }
    copia_acessivel(const copia_acessivel &) = delete;
    copia_acessivel &operator=(const copia_acessivel &) = delete;
    const std::string &programa() const { return programa_; }

  private:
    std::string diretorio_;
    std::string programa_;
};

} // namespace

e2e::Options como_nobody() {
    static const copia_acessivel copia;
    e2e::Options o = preparado(vira_nobody);
    o.program = copia.programa();
    return o;
}

std::vector<std::string> ambiente_de_falha(std::string_view operacoes, long na,
                                           std::string_view acao, const std::string &marca) {
    std::vector<std::string> env = {
        std::string("LD_PRELOAD=") + FALHA_ES_SHIM,
        "FALHA_OPERACOES=" + std::string(operacoes),
        "FALHA_NA=" + std::to_string(na),
        "FALHA_ACAO=" + std::string(acao),
        "FALHA_MARCA=" + marca,
    };
    if (sob_sanitizador()) {
        // The shim comes before the sanitizer's runtime in the search order.
        env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    return env;
}

} // namespace faults
