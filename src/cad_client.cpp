// cad_client: a text-mode register of clients kept in "clientes.txt" in the
// current directory. It takes no arguments and reads no environment.
#include "client_file.h"
#include "console/console.h"
#include "driver.h"
#include "run_lock.h"

#include <string>

namespace {

// Another run holds the register: says so and waits for a key, without
// reading or writing the client file. The run ends with status 1.
int recusa_registro_em_uso() {
    console::escreve("\nATENCAO!!!\tARQUIVO EM USO POR OUTRO PROGRAMA");
    console::espera_tecla();
    return 1;
}

// Loads the register at `arquivo`, runs the session on it, saves and releases
// the list; the status the run ends with.
int executa_no_registro(const char *arquivo) {
    cli *inicio = nullptr;
    estado_carga carga;
    bool gravou = false;
    switch (carrega_arquivo(arquivo, inicio, carga)) {
    case apos_carga::ao_menu:
        gravou = executa_sessao(inicio, arquivo, carga);
        break;
    case apos_carga::so_grava:
        gravou = grava_arquivo(arquivo, inicio, carga);
        break;
    case apos_carga::finalizado:
        break;
    }
    desaloca_tudo(inicio);
    return gravou ? 0 : 1;
}

} // namespace

// The only place the process ends, but for the fatal-signal handlers.
int main() {
    console::inicia();
    std::string arquivo;
    const int status = trava_registro(arquivo_clientes, arquivo) == resultado_trava::em_uso
                           ? recusa_registro_em_uso()
                           : executa_no_registro(arquivo.c_str());
    console::encerra(status);
}
