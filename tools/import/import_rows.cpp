#include "import/import_rows.h"

#include "common/name_search.h"

int coluna_de(std::string_view nome) {
    texto_dobrado dobrado;
    dobra_texto(nome, dobrado);
    const std::string &n = dobrado.bytes;
    if (n == "codigo") {
        return col_codigo;
    }
    if (n == "nome") {
        return col_nome;
    }
    if (n == "cpf") {
        return col_cpf;
    }
    if (n == "renda") {
        return col_renda;
    }
    if (n == "dn" || n == "data de nascimento") {
        return col_dn;
    }
    return -1;
}
