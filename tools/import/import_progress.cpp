#include "import/import_progress.h"

#include "import/import_csv.h"
#if defined(CAD_CLIENT_COM_PLANILHAS)
#include "import/import_workbook.h"
#endif

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Units between two readings of the clock: a few milliseconds of work.
constexpr std::uint64_t linhas_por_consulta = 1024;
constexpr std::uint64_t bytes_por_consulta = std::uint64_t{256} * 1024;

// A CSV's physical lines, as the reader numbers them.
std::uint64_t linhas_de(const std::string &texto) {
    const auto quebras = static_cast<std::uint64_t>(std::count(texto.begin(), texto.end(), '\n'));
    return quebras + (!texto.empty() && texto.back() != '\n' ? 1 : 0);
}

// Hands everything on to `destino`, and each row's line to the progress.
class linhas_contadas : public destino_da_leitura {
  public:
    linhas_contadas(destino_da_leitura &destino, progresso &p) : destino_(destino), p_(p) {}

    bool cabecalho(std::span<const std::string> nomes, std::size_t linha,
                   notacao_da_renda notacao) override {
        return destino_.cabecalho(nomes, linha, notacao);
    }
    void linha(std::span<const valor_lido> campos, std::size_t linha) override {
        destino_.linha(campos, linha);
        avanca_progresso(p_, linha);
    }
    void problema_de_leitura(std::size_t linha, std::size_t caractere,
                             std::string motivo) override {
        destino_.problema_de_leitura(linha, caractere, std::move(motivo));
    }
    void aviso_de_leitura(std::size_t linha, std::string motivo) override {
        destino_.aviso_de_leitura(linha, std::move(motivo));
    }
    void nomes_de_celula(nomeador_de_celulas nomeia) override {
        destino_.nomes_de_celula(std::move(nomeia));
    }

  private:
    destino_da_leitura &destino_;
    progresso &p_;
};

std::uint64_t clientes_da_lista(const cli *ini) {
    std::uint64_t n = 0;
    for (const cli *aux = ini; aux != nullptr; aux = aux->prox) {
        ++n;
    }
    return n;
}

} // namespace

void le_arquivo_importado(std::string bruto, bool pasta, destino_da_leitura &destino, progresso &p,
                          const decodificacao *lida_em) {
#if defined(CAD_CLIENT_COM_PLANILHAS)
    if (pasta) {
        const std::uint64_t total = bruto.size();
        etapa_progresso(p, "lendo", total, unidade_progresso::bytes, bytes_por_consulta);
        le_xlsx_ou_ods(bruto, destino, [&p](std::uint64_t lidos) { avanca_progresso(p, lidos); });
        conclui_etapa(p, total);
        encerra_progresso(p);
        return;
    }
#else
    (void)pasta;
#endif
    // Counted only when the line can be shown: a pass over the whole text.
    const std::uint64_t total = p.ativo ? linhas_de(bruto) : 0;
    etapa_progresso(p, "lendo", total, unidade_progresso::linhas, linhas_por_consulta);
    linhas_contadas contadas(destino, p);
    le_csv(std::move(bruto), contadas, lida_em);
    conclui_etapa(p, total);
    encerra_progresso(p);
}

resultado_gravacao grava_com_progresso(const char *caminho, const cli *ini,
                                       const estado_carga &carga, int &erro, progresso &p) {
    const std::uint64_t total = p.ativo ? clientes_da_lista(ini) : 0;
    // The clock is read after every block of images the save writes.
    etapa_progresso(p, "gravando", total, unidade_progresso::clientes, 1);
    const resultado_gravacao r = grava_clientes(
        caminho, ini, carga, erro, [&p](std::size_t gravados) { avanca_progresso(p, gravados); });
    if (r == resultado_gravacao::gravado) {
        conclui_etapa(p, total);
    }
    encerra_progresso(p);
    return r;
}
