// The client record as the program holds it: one client, and the link to the
// next record of the list (client_list.h). Its own header, below the list and
// the load order, so that both and the formats name it without including
// each other. Its image in the record file is in client_file.h, field by
// field.
#pragma once

#include <cstdint>

struct cli {
    std::int32_t codigo;
    char nome[30];
    char CPF[15];
    double renda;
    char dn[11];
    cli *prox;
};
