#include "register/value_table.h"

tabela_de_valores::tabela_de_valores(int bits, int bits_maximo)
    : bits_(bits), bits_maximo_(bits_maximo), deslocamento_(64 - bits),
      mascara_((std::size_t{1} << bits) - 1), lugares_(std::size_t{1} << bits) {}

std::uint32_t tabela_de_valores::acrescenta(std::uint64_t v, std::size_t s, std::size_t limite) {
    if (valores_.size() >= limite) {
        return nenhum;
    }
    if (2 * (valores_.size() + 1) > lugares_.size()) {
        if (!cresce()) {
            return nenhum;
        }
        s = lugar(v);
        while (lugares_[s].numero != 0) {
            s = (s + 1) & mascara_;
        }
    }
    valores_.push_back(v);
    lugares_[s] = {v, static_cast<std::uint32_t>(valores_.size())};
    return static_cast<std::uint32_t>(valores_.size() - 1);
}

bool tabela_de_valores::cresce() {
    if (bits_ >= bits_maximo_) {
        return false;
    }
    ++bits_;
    deslocamento_ = 64 - bits_;
    mascara_ = (std::size_t{1} << bits_) - 1;
    lugares_.assign(std::size_t{1} << bits_, entrada{});
    for (std::size_t i = 0; i < valores_.size(); ++i) {
        std::size_t s = lugar(valores_[i]);
        while (lugares_[s].numero != 0) {
            s = (s + 1) & mascara_;
        }
        lugares_[s] = {valores_[i], static_cast<std::uint32_t>(i + 1)};
    }
    return true;
}

void tabela_de_valores::esvazia() {
    for (const std::uint64_t v : valores_) {
        std::size_t s = lugar(v);
        while (lugares_[s].valor != v || lugares_[s].numero == 0) {
            s = (s + 1) & mascara_;
        }
        lugares_[s].numero = 0;
    }
    valores_.clear();
}

void tabela_de_valores::libera() {
    std::vector<entrada>().swap(lugares_);
    std::vector<std::uint64_t>().swap(valores_);
}
