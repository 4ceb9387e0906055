#include "console/console.h"

namespace console {

void inicia() {
    terminal::inicia();
}

void encerra(int status) {
    descarrega();
    terminal::restaura();
    terminal::termina_processo(status);
}

} // namespace console
