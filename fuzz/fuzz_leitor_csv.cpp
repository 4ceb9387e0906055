// The importer's CSV reader (tools/import/import_csv.h) on any bytes, read
// as UTF-8 and again in a named encoding (which one, from the first byte):
// no crash, no sanitizer report, and what it hands over holds whatever the
// file: every header name and cell is well-formed UTF-8 (one decoding for
// the whole file, never raw bytes), a file mixing UTF-8 with other bytes
// hands no header either way, nor does a file that is not UTF-8 read as
// UTF-8, nor one with characters of UTF-8 read in another encoding; rows
// come in the order of their lines, every line named is in the file, and
// the income rules and the two-digit year check take every cell.
#include "base/utf8.h"
#include "common/encoding.h"
#include "import/import_csv.h"

#include <algorithm>
#include <array>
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

// Whether the bytes hold a well-formed multi-byte UTF-8 sequence, and a
// byte that starts none, counted here byte by byte.
struct conteudo {
    bool multibyte = false;
    bool invalido = false;
};

conteudo examina(std::string_view t) {
    conteudo c;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t n = sequencia_utf8(t.substr(i));
        c.multibyte = c.multibyte || n > 1;
        c.invalido = c.invalido || n == 0;
        i += std::max<std::size_t>(n, 1);
    }
    return c;
}

// Each encoding's table, made once.
const decodificacao &decodificacao_numero(std::size_t k) {
    static const auto tabelas = [] {
        std::array<decodificacao, std::size(codificacoes)> t;
        for (std::size_t i = 0; i < t.size(); ++i) {
            confere(prepara_decodificacao(codificacoes[i], t[i]));
        }
        return t;
    }();
    return tabelas[k % tabelas.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *dados, std::size_t n) {
    std::string bruto(reinterpret_cast<const char *>(dados), n);
    const std::size_t linhas =
        1 + static_cast<std::size_t>(std::count(bruto.begin(), bruto.end(), '\n'));
    const conteudo c = examina(bruto);
    registro_da_leitura r(linhas);
    le_csv(bruto, r);
    confere(!(c.invalido && r.tem_cabecalho));
    confere(r.tem_cabecalho || r.problemas > 0);

    registro_da_leitura em_outra(linhas);
    le_csv(bruto, em_outra, &decodificacao_numero(n == 0 ? 0 : dados[0]));
    confere(!(c.multibyte && em_outra.tem_cabecalho));
    confere(em_outra.tem_cabecalho || em_outra.problemas > 0);
    return 0;
}
