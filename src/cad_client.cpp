// cad_client: a text-mode register of clients kept in "clientes.txt" in the
// current directory. It takes no arguments and reads no environment.
#include "client_file.h"
#include "console/console.h"
#include "driver.h"
#include "run_lock.h"

#include <string>

namespace {

// Another run holds the register, or its directory cannot be opened to lock
// it: says `aviso`, waits for a key and ends with status 1, without reading
// or writing the client file.
[[noreturn]] void recusa_registro(const char *aviso) {
    console::escreve(aviso);
    try {
        console::getch();
    } catch (const console::entrada_encerrada &) {
        // Nothing more to wait for.
    }
    console::encerra(1);
}

} // namespace

int main() {
    console::inicia();
    std::string arquivo;
    switch (trava_registro(arquivo_clientes, arquivo)) {
    case resultado_trava::em_uso:
        recusa_registro("\nATENCAO!!!\tARQUIVO EM USO POR OUTRO PROGRAMA");
    case resultado_trava::diretorio_ilegivel:
        // As for a register that cannot be read: the save could not sync
        // the directory, and no lock keeps a second run out meanwhile.
        recusa_registro("\nATENCAO!!!\tERRO NA ABERTURA DO ARQUIVO");
    case resultado_trava::obtida:
    case resultado_trava::sem_trava: // the identity check at the save guards it
        break;
    }
    cli *inicio = nullptr;
    estado_carga carga;
    const bool ao_menu = carrega_arquivo(arquivo.c_str(), inicio, carga);
    const bool gravou = ao_menu ? executa_sessao(inicio, arquivo.c_str(), carga)
                                : grava_arquivo(arquivo.c_str(), inicio, carga);
    desaloca_tudo(inicio);
    console::encerra(gravou ? 0 : 1);
}
