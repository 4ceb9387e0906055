// The importer's CSV reader (tools/import/import_csv.h) on any bytes: no
// crash, no sanitizer report, and what it hands over holds whatever the file:
// every header name and cell is well-formed UTF-8 (one decoding for the
// whole file, never raw bytes), a file mixing UTF-8 with other bytes hands no
// header, rows come in the order of their lines, every line named is in the
// file, and the income rules and the two-digit year check take every cell.
#include "base/utf8.h"
#include "import/import_csv.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void confere(bool condicao) {
    if (!condicao) {
        std::abort();
    }
}

class registro_da_leitura : public destino_da_leitura {
  public:
    explicit registro_da_leitura(std::size_t linhas) : linhas_(linhas) {}

    bool cabecalho(std::span<const std::string> nomes, std::size_t linha,
                   notacao_da_renda notacao) override {
        confere(!tem_cabecalho && linha == 1 && nomes.size() >= 2);
        for (const std::string &n : nomes) {
            confere(utf8_valido(n));
        }
        tem_cabecalho = true;
        notacao_ = notacao;
        ultima_ = linha;
        return true;
    }

    void linha(std::span<const valor_lido> campos, std::size_t linha) override {
        confere(tem_cabecalho && linha > ultima_ && linha <= linhas_);
        ultima_ = linha;
        std::string_view motivo;
        for (const valor_lido &v : campos) {
            confere(v.tipo == tipo_do_valor::texto && utf8_valido(v.texto));
            if (const auto renda = renda_do_texto(v.texto, notacao_, motivo)) {
                confere(*renda == *renda); // never NaN
            }
            data_de_ano_curto(v.texto);
        }
    }

    void problema_de_leitura(std::size_t linha, std::size_t, std::string motivo) override {
        confere(linha <= linhas_ && utf8_valido(motivo) && !tem_caractere_de_controle(motivo));
        ++problemas;
    }

    void aviso_de_leitura(std::size_t linha, std::string motivo) override {
        confere(linha == 0 && utf8_valido(motivo));
    }

    void nomes_de_celula(nomeador_de_celulas) override { std::abort(); }

    bool tem_cabecalho = false;
    std::size_t problemas = 0;

  private:
    std::size_t linhas_;
    std::size_t ultima_ = 0;
    notacao_da_renda notacao_ = notacao_da_renda::ponto;
};

// Whether the bytes hold a well-formed multi-byte UTF-8 sequence and a byte
// that starts none.
bool mistura_codificacoes(std::string_view t) {
    bool multibyte = false;
    bool invalido = false;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t n = sequencia_utf8(t.substr(i));
        multibyte = multibyte || n > 1;
        invalido = invalido || n == 0;
        i += std::max<std::size_t>(n, 1);
    }
    return multibyte && invalido;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *dados, std::size_t n) {
    std::string bruto(reinterpret_cast<const char *>(dados), n);
    const std::size_t linhas =
        1 + static_cast<std::size_t>(std::count(bruto.begin(), bruto.end(), '\n'));
    const bool mistura = mistura_codificacoes(bruto);
    registro_da_leitura r(linhas);
    le_csv(bruto, r);
    confere(!(mistura && r.tem_cabecalho));
    confere(r.tem_cabecalho || r.problemas > 0);
    return 0;
}
