// cad_client: a text-mode register of clients kept in "clientes.txt" in the
// current directory. It takes no arguments and reads no environment.
#include "console/console.h"
#include "disk/run_lock.h"
#include "menu/driver.h"
#include "register/client_file.h"

#include <string>

namespace {

// Another run holds the register, or its directory cannot be opened to lock
// it: says `aviso` on a line of its own and waits for a key, without reading
// or writing the client file. The run ends with status 1.
int recusa_registro(const char *aviso) {
    console::escreve("\n");
    console::escreve(aviso);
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

// Locks the register at `arquivo` and runs on it; the status the run ends with.
int executa(std::string &arquivo) {
    switch (trava_registro(arquivo_clientes, arquivo)) {
    case resultado_trava::em_uso:
        return recusa_registro(aviso_em_uso);
    case resultado_trava::diretorio_ilegivel:
        // As for a register that cannot be read: the save could not sync
        // the directory, and no lock keeps a second run out meanwhile.
        return recusa_registro("ATENCAO!!!\tERRO NA ABERTURA DO ARQUIVO");
    case resultado_trava::obtida:
    case resultado_trava::sem_trava: // the identity check at the save guards it
        break;
    }
    return executa_no_registro(arquivo.c_str());
}

} // namespace

// The only place the process ends, but for the fatal-signal handlers.
int main() {
    console::inicia();
    std::string arquivo;
    console::encerra(executa(arquivo));
}
