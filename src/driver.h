// The run of one session on a loaded list: the menu loop and the save at its
// end.
#pragma once

#include "client_file.h"
#include "client_list.h"

// Runs the menu loop on the loaded list `ini` until option 6, then saves the
// list to the register at `arquivo` (loaded as `carga`), shows the outcome and
// waits for the last key. When input ends, the console is lost or an ending
// signal arrives, the list is saved at once, as after option 6, without
// waiting for keys. True when the file was written. The list stays with the
// caller.
bool executa_sessao(cli *&ini, const char *arquivo, const estado_carga &carga);
