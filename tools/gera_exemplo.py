#!/usr/bin/env python3
"""Writes a sample client register for a first run of cad_client.

    gera_exemplo.py [ARQUIVO]

ARQUIVO defaults to "clientes.txt" in the current directory. An existing
file is never replaced: a register holds data that exists nowhere else.

The clients are fictitious. Their CPFs carry valid check digits, some typed
with dots and a dash and some as eleven digits; names hold accented letters
(stored as the UTF-8 bytes a terminal sends), equal names in different case,
a comma and a quote; incomes range from cents to millions. The records are
written in no particular order, as cad_client sorts them by name on loading.
"""

import os
import sys

# The record image comes from the one account of it the tests share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "oracle"))
import oracle  # noqa: E402

# codigo, nome, the CPF's first nine digits, typed with dots?, renda, dn
CLIENTES = [
    (17, "Ana Souza", "111444777", True, 1500.5, "15/03/1980"),
    (3, "ANA SOUZA", "529982247", True, 2000.0, "01/01/1975"),
    (28, "ana souza", "390533447", False, 0.125, "29/02/2000"),
    (5, "João da Silva", "123456789", True, 3250.75, "07/09/1968"),
    (12, "Mônica Araújo", "987654321", False, 1234567.0, "31/12/1999"),
    (8, "José Ângelo Conceição", "246813579", True, 4800.0, "10/10/1955"),
    (41, "Beatriz Gonçalves", "135792468", True, 980.0, "22/06/2003"),
    (2, "Bruno Lima", "314159265", False, 15000.0, "05/05/1990"),
    (19, "bruno lima", "271828182", True, 15000.0, "06/05/1990"),
    (33, "Cecília Prado", "161803398", True, 45.3, "18/11/1948"),
    (7, "Souza, Maria", "141421356", True, 7200.0, "03/04/1985"),
    (21, 'Pedro "Pedrão" Melo', "173205080", False, 2600.4, "12/08/1972"),
    (50, "Érica Antunes", "223606797", True, 99999.99, "25/12/1960"),
    (14, "André Luís Ribeiro", "264575131", True, 1800.0, "14/02/1995"),
    (9, "Andre Luis Ribeiro", "300000001", False, 1799.99, "14/02/1995"),
    (26, "Fábio Nogueira", "331662479", True, 0.01, "01/01/2001"),
    (11, "Helena Würth", "346410161", True, 12345.678, "30/04/1977"),
    (38, "Ígor Tavares", "360555127", False, 5400.0, "09/09/1999"),
    (4, "Zélia Queiroz", "374165738", True, 2100.0, "28/02/1964"),
    (60, "Luíza Fernandes Câmara", "387298334", True, 870000.0, "17/07/1983"),
]


def cpf_completo(nove, com_pontos):
    onze = oracle.cpf_digits(nove)
    if not com_pontos:
        return onze
    return f"{onze[0:3]}.{onze[3:6]}.{onze[6:9]}-{onze[9:11]}"


def texto(valor, largura):
    dados = valor.encode("utf-8")
    if len(dados) >= largura:
        raise ValueError(f"{valor!r} does not fit {largura - 1} bytes")
    return dados


def imagem(codigo, nome, cpf, renda, dn):
    return oracle.encode(
        oracle.Record(
            codigo,
            texto(nome, oracle.NOME_WIDTH),
            texto(cpf, oracle.CPF_WIDTH),
            renda,
            texto(dn, oracle.DN_WIDTH),
        )
    )


def cadastro():
    imagens = []
    for codigo, nome, nove, com_pontos, renda, dn in CLIENTES:
        imagens.append(imagem(codigo, nome, cpf_completo(nove, com_pontos), renda, dn))
    return b"".join(imagens)


USO = """Uso: gera_exemplo.py [ARQUIVO]
Grava em ARQUIVO ("clientes.txt" no diretorio atual quando omitido) um cadastro
de exemplo com 20 clientes ficticios. Um arquivo existente nunca eh substituido."""


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(USO)
        return 0
    if len(argv) > 2 or (len(argv) == 2 and argv[1].startswith("-") and argv[1] != "-"):
        print(USO, file=sys.stderr)
        return 2
    caminho = argv[1] if len(argv) == 2 else "clientes.txt"
    dados = cadastro()
    try:
        fd = os.open(caminho, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    except FileExistsError:
        print(f"gera_exemplo: {caminho} ja existe; nao foi substituido", file=sys.stderr)
        return 1
    except OSError as erro:
        print(f"gera_exemplo: {caminho}: {erro.strerror}", file=sys.stderr)
        return 1
    with os.fdopen(fd, "wb") as arquivo:
        arquivo.write(dados)
    print(f"{caminho}: {len(CLIENTES)} clientes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
