// The clients an export asks for by code (exporta_clientes --codigo): every
// client when no code was given, else those of the codes given, and which of
// the codes some record held.
#pragma once

#include <cstdint>
#include <vector>

class selecao {
  public:
    // `codigos` outlives the selection.
    explicit selecao(const std::vector<std::int32_t> &codigos)
        : codigos_(codigos), encontrados_(codigos.size(), false) {}

    // Whether a record of `codigo` is exported; its code, when asked for, is
    // then counted as found.
    bool escolhido(std::int32_t codigo);

    // The codes asked for that no record held so far, in the order given.
    std::vector<std::int32_t> nao_encontrados() const;

  private:
    const std::vector<std::int32_t> &codigos_;
    std::vector<bool> encontrados_;
};
