#include "workbook/xml_parser.h"

namespace pasta_de_trabalho {

namespace {

// An exception may not cross expat's C frames: a handler's is kept, the
// parse stopped, and it is thrown again once expat has returned.
template <class F> void sem_excecao(tratador_xml &t, F &&f) {
    if (t.falhou || t.encerrado || t.excecao)
        return;
    try {
        f();
    } catch (...) {
        t.excecao = std::current_exception();
        XML_StopParser(t.parser, XML_FALSE);
    }
}

void XMLCALL ao_iniciar(void *dados, const XML_Char *nome, const XML_Char **atributos) {
    auto &t = *static_cast<tratador_xml *>(dados);
    if (++t.profundidade > max_profundidade) {
        sem_excecao(t, [&] {
            t.falha("elementos aninhados em mais de " + std::to_string(max_profundidade) +
                    " níveis");
        });
        return;
    }
    sem_excecao(t, [&] { t.inicio(nome, atributos); });
}

void XMLCALL ao_terminar(void *dados, const XML_Char *nome) {
    auto &t = *static_cast<tratador_xml *>(dados);
    --t.profundidade;
    sem_excecao(t, [&] { t.fim(nome); });
}

void XMLCALL ao_ler_texto(void *dados, const XML_Char *s, int n) {
    auto &t = *static_cast<tratador_xml *>(dados);
    sem_excecao(t, [&] { t.texto(s, n); });
}

// No part of a workbook declares a DOCTYPE or entities; refusing them is
// what keeps entity expansion and external entities out.
void XMLCALL ao_ver_doctype(void *dados, const XML_Char *, const XML_Char *, const XML_Char *,
                            int) {
    auto &t = *static_cast<tratador_xml *>(dados);
    sem_excecao(t, [&] { t.falha("declaração DOCTYPE não é aceita"); });
}

void XMLCALL ao_ver_entidade(void *dados, const XML_Char *, int, const XML_Char *, int,
                             const XML_Char *, const XML_Char *, const XML_Char *,
                             const XML_Char *) {
    auto &t = *static_cast<tratador_xml *>(dados);
    sem_excecao(t, [&] { t.falha("declaração de entidade não é aceita"); });
}

struct parser_xml {
    XML_Parser p;
    parser_xml() : p(XML_ParserCreateNS("UTF-8", separador_ns)) {}
    ~parser_xml() {
        if (p)
            XML_ParserFree(p);
    }
    parser_xml(const parser_xml &) = delete;
    parser_xml &operator=(const parser_xml &) = delete;
};

} // namespace

bool le_xml(arquivo_zip &zip, const std::string &nome, tratador_xml &t, std::string &motivo) {
    parser_xml px;
    if (!px.p) {
        motivo = nome + ": memória insuficiente";
        return false;
    }
    t.parser = px.p;
    t.orcamento = &zip.orcamento;
    XML_SetUserData(px.p, &t);
    XML_SetElementHandler(px.p, ao_iniciar, ao_terminar);
    XML_SetCharacterDataHandler(px.p, ao_ler_texto);
    XML_SetStartDoctypeDeclHandler(px.p, ao_ver_doctype);
    XML_SetEntityDeclHandler(px.p, ao_ver_entidade);
    XML_SetParamEntityParsing(px.p, XML_PARAM_ENTITY_PARSING_NEVER);
    auto consome = [&](const char *dados, std::size_t n) {
        if (XML_Parse(px.p, dados, static_cast<int>(n), n == 0) == XML_STATUS_OK)
            return true;
        if (t.excecao)
            std::rethrow_exception(t.excecao);
        if (!t.falhou && !t.encerrado)
            t.falha("XML malformado na linha " + std::to_string(XML_GetCurrentLineNumber(px.p)) +
                    ", coluna " + std::to_string(XML_GetCurrentColumnNumber(px.p) + 1));
        return false;
    };
    bool parou = false;
    if (!le_parte(zip, nome, consome, motivo, parou))
        return false;
    if (t.falhou) {
        motivo = t.nomeia_parte ? nome + ": " + t.erro : t.erro;
        return false;
    }
    return true;
}

} // namespace pasta_de_trabalho
