#include "common/export_base.h"

#include "base/content_hash.h"
#include "base/utf8.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::string_view marca_da_base = "B1|";
constexpr std::string_view marca_completa = "todos os clientes";
constexpr std::string_view marca_escolhida = "códigos escolhidos";
constexpr std::size_t digitos_da_soma = 16;

// A byte the cell cannot hold as it stands: the separators, the escape's
// own mark, '_' (so the cell never holds the "_xHHHH_" form a reader would
// decode), control bytes, and any byte from 0x80 of a field a sheet could
// not keep (not UTF-8, or holding U+FFFE or U+FFFF, which XML forbids).
bool escapa(unsigned char c, bool altos) {
    return c == '%' || c == '|' || c == '_' || c < 0x20 || c == 0x7F || (altos && c >= 0x80);
}

void acrescenta_campo(std::string &s, std::string_view campo) {
    const bool altos = !utf8_valido(campo) || campo.find("\xEF\xBF\xBE") != std::string::npos ||
                       campo.find("\xEF\xBF\xBF") != std::string::npos;
    for (const char ch : campo) {
        const auto c = static_cast<unsigned char>(ch);
        if (escapa(c, altos)) {
            char hh[4];
            std::snprintf(hh, sizeof hh, "%%%02X", c);
            s += hh;
        } else {
            s += ch;
        }
    }
}

std::string hexadecimal(std::uint64_t v) {
    char texto[digitos_da_soma + 1];
    std::snprintf(texto, sizeof texto, "%016llx", static_cast<unsigned long long>(v));
    return texto;
}

std::optional<std::uint64_t> de_hexadecimal(std::string_view t) {
    std::uint64_t v = 0;
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), v, 16);
    if (t.size() != digitos_da_soma || erro != std::errc{} || fim != t.data() + t.size()) {
        return std::nullopt;
    }
    return v;
}

int valor_hex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A field written by acrescenta_campo, back into `destino` (NUL-terminated);
// false when it is malformed or too long for it.
bool le_campo(std::string_view campo, char *destino, std::size_t tamanho) {
    std::string bytes;
    for (std::size_t i = 0; i < campo.size(); ++i) {
        if (campo[i] != '%') {
            bytes += campo[i];
            continue;
        }
        if (i + 2 >= campo.size()) {
            return false;
        }
        const int alto = valor_hex(campo[i + 1]);
        const int baixo = valor_hex(campo[i + 2]);
        if (alto < 0 || baixo < 0) {
            return false;
        }
        bytes += static_cast<char>(alto * 16 + baixo);
        i += 2;
    }
    if (bytes.size() >= tamanho || bytes.find('\0') != std::string::npos) {
        return false;
    }
    std::memset(destino, 0, tamanho);
    bytes.copy(destino, bytes.size());
    return true;
}

std::vector<std::string_view> partes(std::string_view s, char separador) {
    std::vector<std::string_view> r;
    for (std::size_t i = 0;;) {
        const std::size_t j = s.find(separador, i);
        r.push_back(s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
        if (j == std::string_view::npos) {
            return r;
        }
        i = j + 1;
    }
}

bool le_base_sem_soma(const std::vector<std::string_view> &p, cli &base) {
    std::int32_t codigo = 0;
    const auto [fim, erro] = std::from_chars(p[1].data(), p[1].data() + p[1].size(), codigo);
    if (p[1].empty() || erro != std::errc{} || fim != p[1].data() + p[1].size()) {
        return false;
    }
    base.codigo = codigo;
    double renda = 0;
    const auto lida = std::from_chars(p[4].data(), p[4].data() + p[4].size(), renda);
    if (p[4].empty() || lida.ec != std::errc{} || lida.ptr != p[4].data() + p[4].size()) {
        return false;
    }
    base.renda = renda;
    return le_campo(p[2], base.nome, sizeof base.nome) &&
           le_campo(p[3], base.CPF, sizeof base.CPF) && le_campo(p[5], base.dn, sizeof base.dn);
}

} // namespace

std::string cabecalho_da_base(std::uint64_t resumo, std::time_t quando, bool completa) {
    std::tm partes_da_data{};
    localtime_r(&quando, &partes_da_data);
    char data[32];
    std::strftime(data, sizeof data, "%d/%m/%Y %H:%M:%S", &partes_da_data);
    std::string s(prefixo_cabecalho_base);
    s += " | cadastro ";
    s += hexadecimal(resumo);
    s += " | ";
    s += data;
    s += " | ";
    s += completa ? marca_completa : marca_escolhida;
    return s;
}

bool e_cabecalho_da_base(std::string_view celula) {
    return celula.substr(0, prefixo_cabecalho_base.size()) == prefixo_cabecalho_base;
}

std::optional<dados_da_exportacao> le_cabecalho_da_base(std::string_view celula) {
    if (!e_cabecalho_da_base(celula)) {
        return std::nullopt;
    }
    const auto p = partes(celula.substr(prefixo_cabecalho_base.size()), '|');
    constexpr std::string_view cadastro = " cadastro ";
    if (p.size() != 4 || p[0] != " " || p[1].substr(0, cadastro.size()) != cadastro ||
        p[1].size() != cadastro.size() + digitos_da_soma + 1 || p[2].size() != 21 ||
        p[2].front() != ' ' || p[2].back() != ' ' || p[3].empty() || p[3][0] != ' ') {
        return std::nullopt;
    }
    const auto resumo = de_hexadecimal(p[1].substr(cadastro.size(), digitos_da_soma));
    const std::string_view escopo = p[3].substr(1);
    if (!resumo || (escopo != marca_completa && escopo != marca_escolhida)) {
        return std::nullopt;
    }
    return dados_da_exportacao{*resumo, std::string(p[2].substr(1, 19)), escopo == marca_completa};
}

std::string celula_da_base(const cli &registro, const comprimentos_texto &comprimentos) {
    std::string s(marca_da_base);
    s += std::to_string(registro.codigo);
    s += '|';
    acrescenta_campo(s, {registro.nome, comprimentos.nome});
    s += '|';
    acrescenta_campo(s, {registro.CPF, comprimentos.CPF});
    s += '|';
    char renda[40];
    s.append(renda, std::to_chars(renda, renda + sizeof renda, registro.renda).ptr);
    s += '|';
    acrescenta_campo(s, {registro.dn, comprimentos.dn});
    const std::uint64_t soma = resumo_de(s.data(), s.size());
    s += '|';
    s += hexadecimal(soma);
    return s;
}

leitura_da_base le_base(std::string_view celula, cli &base) {
    base = cli{};
    if (celula.substr(0, marca_da_base.size()) != marca_da_base) {
        return leitura_da_base::alterada;
    }
    const std::size_t fim = celula.rfind('|');
    const auto soma = de_hexadecimal(celula.substr(fim + 1));
    const auto p = partes(celula.substr(0, fim), '|');
    if (!soma || *soma != resumo_de(celula.data(), fim) || p.size() != 6 ||
        !le_base_sem_soma(p, base)) {
        base = cli{};
        return leitura_da_base::alterada;
    }
    return leitura_da_base::lida;
}
