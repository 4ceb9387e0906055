#include "import/import_workbook.h"

#include "base/utf8.h"
#include "workbook/workbook.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A name from the workbook (a sheet's, a part's) as it may reach the
// terminal: a control character (an XML character reference can put one
// there; a C1 control is two bytes) as one '?'.
std::string nome_mostravel(std::string_view nome) {
    std::string mostravel;
    while (!nome.empty()) {
        const peca_de_texto p = primeira_peca(nome);
        if (p.tipo == tipo_de_peca::caractere) {
            mostravel.append(nome.substr(0, p.tamanho));
        } else {
            mostravel += '?';
        }
        nome.remove_prefix(p.tamanho);
    }
    return mostravel;
}

// A sheet's name as a message quotes it.
std::string entre_aspas(std::string_view nome) {
    std::string citado = "\"";
    citado += nome_mostravel(nome);
    citado += '"';
    return citado;
}

// Whether a sheet's first row holding something is the clients' header: it
// names at least two of the columns.
bool e_cabecalho(const linha_de_celulas &l) {
    std::size_t conhecidos = 0;
    for (const celula &c : l.celulas) {
        conhecidos += c.tipo == tipo_celula::texto && coluna_de(c.valor) >= 0 ? 1 : 0;
    }
    return conhecidos >= 2;
}

class leitura_da_pasta_de_trabalho {
  public:
    explicit leitura_da_pasta_de_trabalho(destino_da_leitura &destino) : destino_(destino) {}

    resposta_linha linha(const linha_de_celulas &l) {
        if (!folha_vista_ || l.folha != folha_atual_) {
            folha_vista_ = true;
            folha_atual_ = l.folha;
            return primeira_linha(l);
        }
        if (!achou_ || l.folha != folha_dos_clientes_ || outras_com_cabecalho_) {
            return resposta_linha::proxima_folha;
        }
        for (std::size_t k = 0; k < valores_.size(); ++k) {
            valores_[k] = valor_lido{};
        }
        bool vazia = true;
        for (const celula &c : l.celulas) {
            if (c.coluna < valores_.size()) {
                converte(c, valores_[c.coluna], motivos_[c.coluna]);
                vazia = vazia && c.tipo == tipo_celula::texto && c.valor.empty();
            }
        }
        if (!vazia) {
            destino_.linha(valores_, l.numero);
        }
        return resposta_linha::continua;
    }

    void termina(bool lida, const std::string &motivo) {
        if (!lida) {
            // The reason may name a part or a sheet of the file.
            destino_.problema_de_leitura(0, 0, nome_mostravel(motivo));
        } else if (outras_com_cabecalho_) {
            destino_.problema_de_leitura(
                0, 0,
                "mais de uma planilha tem o cabeçalho dos clientes: " + com_cabecalho_ +
                    "; deixe o cabeçalho numa só planilha (apague as cópias ou tire delas a "
                    "primeira linha)");
        } else if (!achou_ && !oculta_com_cabecalho_.empty()) {
            destino_.problema_de_leitura(
                0, 0,
                "a planilha com o cabeçalho dos clientes, " + oculta_com_cabecalho_ +
                    ", está oculta, e uma planilha oculta não é lida: mostre-a no programa de "
                    "planilhas e grave a pasta de novo");
        } else if (!achou_) {
            destino_.problema_de_leitura(
                0, 0,
                "nenhuma planilha tem o cabeçalho: a primeira linha preenchida da planilha deve "
                "ter os nomes das colunas (codigo, nome, CPF, renda, dn)");
        }
    }

    info_pasta info;

  private:
    // The first row holding something of a sheet: the clients' header or
    // not. Only one visible sheet may have it (a copy of the sheet would
    // otherwise be read instead of the one edited); a hidden sheet is never
    // read, only named when it alone has it.
    resposta_linha primeira_linha(const linha_de_celulas &l) {
        if (!e_cabecalho(l)) {
            return resposta_linha::proxima_folha;
        }
        if (l.folha_oculta) {
            if (oculta_com_cabecalho_.empty()) {
                oculta_com_cabecalho_ = entre_aspas(l.nome_da_folha);
            }
            return resposta_linha::proxima_folha;
        }
        if (achou_) {
            outras_com_cabecalho_ = true;
            com_cabecalho_ += ", ";
            com_cabecalho_ += entre_aspas(l.nome_da_folha);
            return resposta_linha::proxima_folha;
        }
        achou_ = true;
        folha_dos_clientes_ = l.folha;
        com_cabecalho_ = entre_aspas(l.nome_da_folha);
        return cabecalho(l);
    }

    resposta_linha cabecalho(const linha_de_celulas &l) {
        std::vector<std::string> nomes;
        for (const celula &c : l.celulas) {
            nomes.resize(std::max<std::size_t>(nomes.size(), c.coluna + 1));
            nomes[c.coluna] = c.valor;
        }
        destino_.nomes_de_celula(
            [nome = nome_mostravel(l.nome_da_folha)](std::size_t linha, std::size_t coluna) {
                const auto n = static_cast<std::uint32_t>(linha);
                if (coluna == std::string::npos) {
                    const std::string celula = nome_da_celula(nome, n, 0);
                    return celula.substr(0, celula.rfind('!')) + ", linha " + std::to_string(n);
                }
                return nome_da_celula(nome, n, static_cast<std::uint32_t>(coluna));
            });
        valores_.resize(nomes.size());
        motivos_.resize(nomes.size());
        if (!destino_.cabecalho(nomes, l.numero, notacao_da_renda::texto_de_pasta)) {
            return resposta_linha::para;
        }
        // What lies right of the header is no column: never expanded.
        return resposta_linha::ate_a_ultima_coluna;
    }

    void converte(const celula &c, valor_lido &v, std::string &motivo) const {
        v.texto = c.valor;
        v.formula = c.formula;
        switch (c.tipo) {
        case tipo_celula::vazia:
        case tipo_celula::texto:
            v.tipo = tipo_do_valor::texto;
            return;
        case tipo_celula::numero:
            v.tipo = tipo_do_valor::numero;
            break;
        case tipo_celula::data:
            v.tipo = tipo_do_valor::data;
            break;
        case tipo_celula::booleano:
            v.tipo = tipo_do_valor::booleano;
            return;
        case tipo_celula::erro:
            v.tipo = tipo_do_valor::erro;
            return;
        case tipo_celula::formula_sem_valor:
            v.tipo = tipo_do_valor::formula_sem_valor;
            return;
        }
        v.como_data = c.tipo == tipo_celula::data || c.formato_data;
        if (v.como_data) {
            data_civil d;
            v.data_valida = data_da_celula(c, info.datas, d, motivo);
            v.dia = d.dia;
            v.mes = d.mes;
            v.ano = d.ano;
            v.motivo_data = motivo;
        }
    }

    destino_da_leitura &destino_;
    bool folha_vista_ = false;
    std::uint32_t folha_atual_ = 0; // the sheet of the last row
    bool achou_ = false;
    std::uint32_t folha_dos_clientes_ = 0;
    bool outras_com_cabecalho_ = false; // a visible sheet after it has the header too
    std::string com_cabecalho_;         // the visible sheets with the header, quoted
    std::string oculta_com_cabecalho_;  // the first hidden one, quoted
    std::vector<valor_lido> valores_;
    std::vector<std::string> motivos_; // why each date cell is no day
};

} // namespace

void le_xlsx_ou_ods(std::string_view dados, destino_da_leitura &destino,
                    const ao_ler_bytes &ao_ler) {
    leitura_da_pasta_de_trabalho leitura(destino);
    std::string motivo;
    const bool lida = le_pasta_de_trabalho(
        dados, [&leitura](const linha_de_celulas &l) { return leitura.linha(l); }, leitura.info,
        motivo, ao_ler);
    leitura.termina(lida, motivo);
}
