#!/usr/bin/env python3
"""Builds cad_client and its four commands twice, from a git revision and
from the work tree as it is now, runs both builds over the same cases and
diffs what each case gives: the exit status, standard output, standard error
and every file left in the directory the case runs in (the register, the
outputs, any leftover). A change meant to keep the behaviour must show no
difference.

The cases: every command over the registers of the fuzz corpora
(fuzz/corpus/fuzz_imagem, fuzz_carga_gravacao, fuzz_memory_round_trip), the
sample register of tools/gera_exemplo.py, an empty, a missing and a
directory register; importa_clientes over the CSV and workbook corpora
(fuzz_leitor_csv, fuzz_pasta_de_trabalho), the workbook reader's test files
(tests/unit/data/make_workbooks.py basic) and the exports of the sample
register; cad_client through pipes, with keystroke scripts that use the
CPF and date corpora; a set of argument lists per command, misuses and
--help included; standard output on /dev/full; and the register locked by
another run.

Usage: scripts/compare_builds.py [--keep] [--jobs N] [REVISION]
  REVISION  what the work tree is compared with (default HEAD)
  --jobs N  build and run with N jobs (default 6)
  --keep    keep the scratch directory (its path is printed)

Prints each case that differs, then the count of cases compared; exits 1
when any differs or a build fails.
"""

import concurrent.futures
import fcntl
import io
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

RAIZ = pathlib.Path(__file__).resolve().parent.parent
COMANDOS = ["cad_client", "verifica_clientes", "busca_clientes", "exporta_clientes",
            "importa_clientes"]
REGISTRO = "clientes.txt"


def prepara_fontes(revisao, destino):
    """The sources of `revisao` (None: the work tree, tracked and untracked
    files as they are now) in `destino`."""
    destino.mkdir(parents=True)
    if revisao is None:
        nomes = subprocess.run(["git", "ls-files", "-z", "--cached", "--others",
                                "--exclude-standard"], cwd=RAIZ, check=True,
                               capture_output=True).stdout
        pacote = subprocess.run(["tar", "--null", "-T", "-", "-cf", "-"], cwd=RAIZ,
                                input=nomes, check=True, capture_output=True).stdout
    else:
        pacote = subprocess.run(["git", "archive", "--format=tar", revisao], cwd=RAIZ,
                                check=True, capture_output=True).stdout
    subprocess.run(["tar", "-xf", "-", "-C", str(destino)], input=pacote, check=True)


def compila(fontes, saida, jobs):
    """Builds the program and the commands; {command: path of its binary}."""
    log = saida.parent / (saida.name + ".log")
    with open(log, "wb") as registro:
        for passo in (["cmake", "-S", str(fontes), "-B", str(saida),
                       "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DBUILD_TESTING=OFF"],
                      ["cmake", "--build", str(saida), "-j", str(jobs), "--target"] + COMANDOS):
            if subprocess.run(passo, stdout=registro, stderr=subprocess.STDOUT).returncode != 0:
                sys.exit(f"compare_builds: the build in {saida} failed: {log}")
    binarios = {}
    for comando in COMANDOS:
        achados = [p for p in saida.rglob(comando) if p.is_file() and os.access(p, os.X_OK)]
        if not achados:
            sys.exit(f"compare_builds: {comando} not built in {saida}")
        binarios[comando] = achados[0]
    return binarios


class caso:
    """One run: a command, its arguments and input, and the directory it starts in."""

    def __init__(self, nome, comando, args=(), registro=None, arquivos=None, entrada=b"",
                 saida_cheia=False, travado=False, registro_diretorio=False):
        self.nome = nome
        self.comando = comando
        self.args = list(args)
        self.registro = registro  # bytes of clientes.txt, None: no register
        self.arquivos = arquivos or {}  # other files of the directory
        self.entrada = entrada  # standard input
        self.saida_cheia = saida_cheia  # standard output on /dev/full
        self.travado = travado  # the directory locked, as another run locks it
        self.registro_diretorio = registro_diretorio


def prepara_diretorio(d, c):
    if d.exists():
        shutil.rmtree(d)
    d.mkdir(parents=True)
    if c.registro_diretorio:
        (d / REGISTRO).mkdir()
    elif c.registro is not None:
        (d / REGISTRO).write_bytes(c.registro)
        os.chmod(d / REGISTRO, 0o600)
    for nome, dados in c.arquivos.items():
        (d / nome).write_bytes(dados)


# A save's new file, and a workbook's scratch files, have a random part.
ALEATORIO = re.compile(r"(cad_client-novo\.|\.tmp|XXXXXX|lxw)[A-Za-z0-9_]{6,}$")
# The moment libxlsxwriter wrote the workbook.
MOMENTO = re.compile(rb"<dcterms:(created|modified)[^>]*>[^<]*</dcterms:\1>")


def conteudo(caminho):
    """A file's bytes, a ZIP archive as its members (their times and the
    workbook's own dates left out)."""
    dados = caminho.read_bytes()
    if dados.startswith(b"PK\x03\x04"):
        try:
            with zipfile.ZipFile(io.BytesIO(dados)) as z:
                return [(m.filename, MOMENTO.sub(rb"<\1/>", z.read(m))) for m in z.infolist()]
        except (zipfile.BadZipFile, OSError, RuntimeError):
            pass
    return dados


def retrato(d):
    """Every file under `d`: name, mode and content."""
    arquivos = []
    for p in sorted(d.rglob("*")):
        nome = ALEATORIO.sub("ALEATORIO", p.relative_to(d).as_posix())
        modo = p.lstat().st_mode
        arquivos.append((nome, oct(modo), conteudo(p) if p.is_file() else None))
    return arquivos


def executa(binario, c, d, ambiente):
    prepara_diretorio(d, c)
    trava = None
    if c.travado:
        trava = os.open(d, os.O_RDONLY | os.O_DIRECTORY)
        fcntl.flock(trava, fcntl.LOCK_EX | fcntl.LOCK_NB)
    saida = open("/dev/full", "wb") if c.saida_cheia else subprocess.PIPE
    try:
        r = subprocess.run([str(binario)] + c.args, cwd=d, input=c.entrada, stdout=saida,
                           stderr=subprocess.PIPE, env=dict(ambiente, HOME=str(d)), timeout=60)
        resultado = (r.returncode, r.stdout, r.stderr)
    except subprocess.TimeoutExpired as e:
        resultado = ("timeout", e.stdout, e.stderr)
    finally:
        if c.saida_cheia:
            saida.close()
        if trava is not None:
            os.close(trava)
    return resultado + (retrato(d),)


PARTES = ["status", "stdout", "stderr", "files"]


def compara(c, binarios, d, ambiente):
    """The parts of the case's outcome that differ between the builds."""
    antes = executa(binarios[0][c.comando], c, d / "caso", ambiente)
    depois = executa(binarios[1][c.comando], c, d / "caso", ambiente)
    shutil.rmtree(d)
    return [(p, a, b) for p, a, b in zip(PARTES, antes, depois) if a != b]


def corpus(nome):
    pasta = RAIZ / "fuzz" / "corpus" / nome
    return sorted((f"{nome}/{p.name}", p.read_bytes()) for p in pasta.iterdir() if p.is_file())


def registros(exemplo):
    """(name, bytes or None) of the registers every command runs on."""
    lista = [("ausente", None), ("vazio", b""), ("exemplo", exemplo)]
    for nome in ("fuzz_imagem", "fuzz_carga_gravacao", "fuzz_memory_round_trip"):
        lista += corpus(nome)
    return lista


def roteiros():
    """Keystroke scripts for cad_client through a pipe: every option, and the
    end of input at odd places."""
    inclui = "1" + "42\nMaria da Silva\n52998224725\n1500.50\n15/03/1980\n" + "x"
    lista = {
        "fim_6": "6xx",
        "fim_da_entrada": "",
        "relatorio": "5x6xx",
        "relatorio_sem_fim": "5",
        "consulta": "2" + "1\nx" + "2" + "99999\nx" + "6xx",
        "exclusao": "3" + "1\nx" + "3" + "abc\nx" + "6xx",
        "letra": "4" + "m" + "x" + "4" + "Z" + "x" + "6xx",
        "inclusao": inclui + "5x6xx",
        "inclusao_repetida": inclui + inclui + "6xx",
        "inclusao_pela_metade": "1" + "7\nJoão\n",
        "opcoes_invalidas": "9\n0a7" + "6xx",
    }
    return [(nome, t.encode()) for nome, t in lista.items()]


def roteiros_dos_corpora():
    """An inclusion for each CPF and each date of the validation corpora."""
    saida = []
    for nome, cpf in corpus("fuzz_valida_cpf"):
        saida.append((nome, b"1" + b"43\nCliente Cpf\n" + cpf.split(b"\n")[0] + b"\n100\n"
                      b"01/01/1990\nx5x6xx"))
    for nome, dn in corpus("fuzz_valida_data"):
        saida.append((nome, b"1" + b"44\nCliente Data\n52998224725\n100\n" +
                      dn.split(b"\n")[0] + b"\nx5x6xx"))
    return saida


ARGS_VERIFICA = [[], ["--help"], ["--"], [REGISTRO], ["--", REGISTRO], ["-x"], ["a", "b"],
                 ["inexistente.txt"]]
ARGS_BUSCA = [["a"], ["silva"], ["JOSE"], ["--mascara-cpf", "a"], ["--cpf", "52998224725"],
              ["--cpf=529.982.247-25"], ["--cpf", "123"], ["--cpf"], ["--", "-a"], [], ["--help"],
              ["-z"], ["a", "b"], [""]]
ARGS_EXPORTA = [[], ["--planilha"], ["--mascara-cpf"], ["--planilha", "--mascara-cpf"],
                ["--codigo", "1"], ["--codigo", "1", "--codigo", "2"], ["--codigo", "abc"],
                ["--codigo", "999999"], ["--codigo"], ["-o", "saida.csv"],
                ["--planilha", "-o", "saida.csv"], ["-o", ""], ["-o", REGISTRO],
                ["-o", "nao/existe.csv"], ["--xlsx"], ["--xlsx", "-o", "saida.xlsx"],
                ["--xlsx", "--mascara-cpf", "--codigo", "1", "-o", "saida.xlsx"],
                ["--xlsx", "--planilha", "-o", "saida.xlsx"], ["--help"], ["-q"], ["a", "b"],
                [REGISTRO], ["inexistente.txt"]]
ARGS_IMPORTA = [["entrada"], ["--simular", "entrada"], ["--atualizar", "entrada"],
                ["--atualizar", "--simular", "entrada"]]
ARGS_IMPORTA_USO = [[], ["--help"], ["-x", "entrada"], ["entrada", "outra"],
                    ["inexistente.csv"], ["--", "--simular"]]


def casos(exemplo, exportados, pastas):
    lista = []
    regs = registros(exemplo)
    for nome_reg, reg in regs:
        for args in ARGS_VERIFICA:
            lista.append(caso(f"verifica {nome_reg} {args}", "verifica_clientes", args, reg))
        for args in ARGS_BUSCA:
            lista.append(caso(f"busca {nome_reg} {args}", "busca_clientes", args, reg))
        for args in ARGS_EXPORTA:
            lista.append(caso(f"exporta {nome_reg} {args}", "exporta_clientes", args, reg))
    for nome_reg, reg in regs:
        for nome, teclas in roteiros():
            lista.append(caso(f"cad_client {nome_reg} {nome}", "cad_client", [], reg,
                              entrada=teclas))
    for nome, teclas in roteiros_dos_corpora():
        for nome_reg, reg in (("ausente", None), ("exemplo", exemplo)):
            lista.append(caso(f"cad_client {nome_reg} {nome}", "cad_client", [], reg,
                              entrada=teclas))
    entradas = (corpus("fuzz_leitor_csv") + corpus("fuzz_pasta_de_trabalho") + pastas +
                exportados)
    for nome_reg, reg in (("ausente", None), ("exemplo", exemplo), ("vazio", b"")):
        for nome, dados in entradas:
            for args in ARGS_IMPORTA:
                lista.append(caso(f"importa {nome_reg} {nome} {args}", "importa_clientes", args,
                                  reg, {"entrada": dados}))
    csv_exemplo = dict(exportados)["exporta/rfc4180.csv"]
    for args in ARGS_IMPORTA_USO:
        lista.append(caso(f"importa exemplo {args}", "importa_clientes", args, exemplo,
                          {"entrada": csv_exemplo}))
    # The register a directory; standard output full; the register in use.
    for comando, args in (("verifica_clientes", []), ("busca_clientes", ["a"]),
                          ("exporta_clientes", []), ("importa_clientes", ["entrada"])):
        lista.append(caso(f"{comando} registro diretorio", comando, args,
                          arquivos={"entrada": csv_exemplo}, registro_diretorio=True))
    lista.append(caso("cad_client registro diretorio", "cad_client", [], entrada=b"x",
                      registro_diretorio=True))
    cheia = [("verifica_clientes", []), ("verifica_clientes", ["--help"]),
             ("busca_clientes", ["a"]), ("busca_clientes", ["--help"]),
             ("exporta_clientes", []), ("exporta_clientes", ["--help"]),
             ("importa_clientes", ["entrada"]), ("importa_clientes", ["--simular", "entrada"]),
             ("importa_clientes", ["--atualizar", "entrada"]), ("importa_clientes", ["--help"])]
    for nome_reg, reg in (("ausente", None), ("exemplo", exemplo)):
        for comando, args in cheia:
            lista.append(caso(f"{comando} {nome_reg} {args} >/dev/full", comando, args, reg,
                              {"entrada": csv_exemplo}, saida_cheia=True))
        lista.append(caso(f"cad_client {nome_reg} >/dev/full", "cad_client", [], reg,
                          entrada=b"5x6xx", saida_cheia=True))
    for nome_reg, reg in (("ausente", None), ("exemplo", exemplo)):
        lista.append(caso(f"importa {nome_reg} travado", "importa_clientes", ["entrada"], reg,
                          {"entrada": csv_exemplo}, travado=True))
        lista.append(caso(f"importa {nome_reg} travado --simular", "importa_clientes",
                          ["--simular", "entrada"], reg, {"entrada": csv_exemplo},
                          travado=True))
        lista.append(caso(f"cad_client {nome_reg} travado", "cad_client", [], reg, entrada=b"x",
                          travado=True))
    return lista


def entradas_fixas(rascunho, binarios, ambiente):
    """The sample register, its exports by the revision's build, and the
    workbook reader's test files: the same bytes for both builds."""
    d = rascunho / "entradas"
    d.mkdir()
    subprocess.run([sys.executable, str(RAIZ / "tools" / "gera_exemplo.py"), str(d / REGISTRO)],
                   check=True, capture_output=True)
    exemplo = (d / REGISTRO).read_bytes()
    exportados = []
    for nome, args in (("rfc4180.csv", []), ("planilha.csv", ["--planilha"]),
                       ("mascarado.csv", ["--mascara-cpf"]),
                       ("pasta.xlsx", ["--xlsx"])):
        subprocess.run([str(binarios["exporta_clientes"])] + args + ["-o", nome], cwd=d,
                       env=ambiente, capture_output=True)
        if (d / nome).exists():
            exportados.append((f"exporta/{nome}", (d / nome).read_bytes()))
    pastas_dir = d / "pastas"
    pastas_dir.mkdir()
    subprocess.run([sys.executable, str(RAIZ / "tests" / "unit" / "data" / "make_workbooks.py"),
                    "basic", str(pastas_dir)], check=True, capture_output=True)
    pastas = sorted((f"make_workbooks/{p.name}", p.read_bytes()) for p in pastas_dir.iterdir())
    return exemplo, exportados, pastas


def mostra(c, diferencas):
    print(f"DIFFERS: {c.nome}")
    for parte, a, b in diferencas:
        if parte in ("stdout", "stderr"):
            print(f"  {parte}:\n    before: {a[:300]!r}\n    after:  {b[:300]!r}")
        elif parte == "files":
            antes = {f[0]: f for f in a}
            depois = {f[0]: f for f in b}
            for nome in sorted(set(antes) | set(depois)):
                if antes.get(nome) != depois.get(nome):
                    print(f"  file {nome} differs")
        else:
            print(f"  {parte}: before {a}, after {b}")


def main():
    args = sys.argv[1:]
    manter = "--keep" in args
    args = [a for a in args if a != "--keep"]
    jobs = 6
    if "--jobs" in args:
        i = args.index("--jobs")
        jobs = int(args[i + 1])
        del args[i:i + 2]
    revisao = args[0] if args else "HEAD"
    rascunho = pathlib.Path(tempfile.mkdtemp(prefix="cad_client_compare."))
    try:
        ambiente = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                    "LC_ALL": "C.UTF-8", "TZ": "UTC", "TERM": "dumb"}
        if "LD_LIBRARY_PATH" in os.environ:
            ambiente["LD_LIBRARY_PATH"] = os.environ["LD_LIBRARY_PATH"]
        binarios = []
        for nome, rev in (("before", revisao), ("after", None)):
            prepara_fontes(rev, rascunho / f"{nome}-src")
            binarios.append(compila(rascunho / f"{nome}-src", rascunho / f"{nome}-build", jobs))
        print(f"compare_builds: {revisao} against the work tree, in {rascunho}")
        exemplo, exportados, pastas = entradas_fixas(rascunho, binarios[0], ambiente)
        lista = casos(exemplo, exportados, pastas)
        diferem = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as grupo:
            futuros = [grupo.submit(compara, c, binarios, rascunho / "casos" / str(i), ambiente)
                       for i, c in enumerate(lista)]
            for c, f in zip(lista, futuros):
                diferencas = f.result()
                if diferencas:
                    diferem += 1
                    mostra(c, diferencas)
        por_comando = {}
        for c in lista:
            por_comando[c.comando] = por_comando.get(c.comando, 0) + 1
        resumo = ", ".join(f"{k} {v}" for k, v in sorted(por_comando.items()))
        print(f"compare_builds: {len(lista)} cases compared ({resumo}); {diferem} differ")
        return 1 if diferem else 0
    finally:
        if manter:
            print(f"compare_builds: kept {rascunho}")
        else:
            shutil.rmtree(rascunho, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
