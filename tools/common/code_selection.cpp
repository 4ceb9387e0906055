#include "common/code_selection.h"

bool selecao::escolhido(std::int32_t codigo) {
    if (codigos_.empty()) {
        return true;
    }
    bool achou = false;
    for (std::size_t k = 0; k < codigos_.size(); ++k) {
        if (codigos_[k] == codigo) {
            encontrados_[k] = true;
            achou = true;
        }
    }
    return achou;
}

std::vector<std::int32_t> selecao::nao_encontrados() const {
    std::vector<std::int32_t> faltam;
    for (std::size_t k = 0; k < codigos_.size(); ++k) {
        if (!encontrados_[k]) {
            faltam.push_back(codigos_[k]);
        }
    }
    return faltam;
}
