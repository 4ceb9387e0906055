// The run of the program on the register, step by step: the load, the menu
// loop of one session, the save at its end and the emergency exit. Every
// message about the client file is written here; the process itself ends
// only in `main`, with the status these steps give.
#pragma once

#include "register/client_file.h"
#include "register/client_list.h"

// How the load leaves the run.
enum class apos_carga {
    ao_menu,    // loaded, or no file yet and its key pressed: on to the menu
    so_grava,   // no file yet and input ended at its key wait: the run ends at
                // once, as after option 6, without showing the menu
    finalizado, // the register cannot be read whole, or storage ran out: the run
                // ended through `finalize`, with status 1 and nothing to save
};

// Loads the register at `caminho` at start-up into the empty list `ini`. The
// first run (no file) is reported ("\nATENCAO!!!\tERRO NA ABERTURA DO
// ARQUIVO"), waits for a key and goes on with an empty list. A file that
// exists but cannot be read whole is reported the same way, and a want of
// storage for a record as "\nErro na alocacao de memoria\n"; both end the
// run through `finalize`, the file untouched.
apos_carga carrega_arquivo(const char *caminho, cli *&ini, estado_carga &carga);

// Saves the list to the register at `caminho`, loaded as `carga`, and reports
// the outcome on the console. True when the file was written.
bool grava_arquivo(const char *caminho, const cli *ini, const estado_carga &carga);

// The emergency exit, taken when storage for a record cannot be obtained or
// the register cannot be read: waits for a key (the end of input counting as
// one) and releases every record, without writing the client file. The run
// then ends with status 1.
void finalize(cli *&ini);

// Runs the menu loop on the loaded list `ini` until option 6, then saves the
// list to the register at `arquivo` (loaded as `carga`), shows the outcome and
// waits for the last key. When input ends, the console is lost or an ending
// signal arrives, the list is saved at once, as after option 6, without
// waiting for keys. When the operator chooses to end the program for want of
// storage for a new record, the run ends through `finalize` instead, and
// nothing is saved. True when the file was written (the run then ends with
// status 0, else 1). The list stays with the caller.
bool executa_sessao(cli *&ini, const char *arquivo, const estado_carga &carga);
