#!/usr/bin/env python3
"""Scaling figures of cad_client: load + save, the general report, query,
removal and listing by letter on registers of two kinds, each figure beside
the floor it is divided by, measured in the same run.

Registers (written by the helper gera_cadastro, fixed seeds and name lists):
  random     names of 2 to 29 random letters and blanks in random case;
  realistic  common Brazilian first names and surnames, particles, UTF-8
             accents, 8 % all upper case, 6 % all lower case.
Both have codes shuffled and a file order unrelated to name order.

For every kind and size, in a scratch directory, the real binary runs
through pipes, each run followed by its floor (medians of --repeat runs):

  load + save   keys "6", a key at the pause prompt, a key after the save
                message; timed from start to exit, peak RSS from wait4.
  cp + fsync    `cp` of the same file, then fsync of the copy.
  report        keys "5", the pause key, then "6" and its two keys; from the
                arrival of the menu it answers to the arrival of the pause
                prompt after it, on a pipe read by this script.
  cat           `cat` of the same report text to the same kind of reader.
  query, removal, listing (realistic register only): in one session, option 2
                and option 3 on the code of the last record in list order,
                then option 4 with the letter M; each from the arrival of its
                prompt to the arrival of the pause prompt after it.

The phase breakdown comes from the helper fases_carga (one load and save
phase by phase, with its floors); the loading one `insere_ordenado` per image
(quadratic) from carga_por_insercao at small sizes; search and removal on
1,000,000-record lists from bench_client_list. At the sizes up to
--check-limit the saved file is checked against the test oracle's list order.
Prints the tables and, unless --no-write, writes them with an SVG plot to
BENCHMARKS.md (keeping, untouched, everything from the line
"<!-- companion commands -->" to the end) and bench/scaling.svg.

Only the standard library and tests/oracle/oracle.py are used; the menu's
end and the pause prompt are read from the end-to-end support
(tests/e2e/support/session.h).
"""

import argparse
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RAIZ, "tests", "oracle"))
import oracle  # noqa: E402  the tests' own account of the image and the order


def texto_do_suporte(nome):
    """A text the end-to-end support defines in tests/e2e/support/session.h
    (`inline constexpr std::string_view NOME = "...";`), as bytes, so that the
    tests and this script wait for the same texts."""
    caminho = os.path.join(RAIZ, "tests", "e2e", "support", "session.h")
    with open(caminho, encoding="utf-8") as f:
        achado = re.search(
            r'std::string_view %s = "((?:[^"\\]|\\.)*)";' % re.escape(nome), f.read()
        )
    if achado is None:
        sys.exit("scaling: %s is not defined in %s" % (nome, caminho))
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}
    texto = re.sub(r"\\(.)", lambda m: escapes[m.group(1)], achado.group(1))
    return texto.encode("utf-8")


FIM_DO_MENU = texto_do_suporte("menu_end")
PAUSA = texto_do_suporte("pause_prompt")
GRAVADO = b"\n\nArquivo cadastrado"
CODIGO = b"\nCODIGO:\t"
LETRA = b"Tecle a primeira letra\t"
TIPOS = ("random", "realistic")
NOME_DO_TIPO = {"random": "aleatorio", "realistic": "realista"}
MARCA_COMPANHEIROS = "<!-- companion commands -->"


def arquivo_de(gerador, tipo, n, rascunho):
    caminho = os.path.join(rascunho, "origem_%s_%d.bin" % (tipo, n))
    if not os.path.exists(caminho):
        subprocess.run([gerador, NOME_DO_TIPO[tipo], str(n), caminho], check=True)
    return caminho


class leitor:
    """Reads a child's stdout to the end, noting when given markers arrive."""

    def __init__(self, fd, guarda=False):
        self.fd = fd
        self.guarda = guarda
        self.partes = []
        self.total = 0
        try:  # a larger pipe, so that this reader is never what limits
            import fcntl

            fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, 1 << 20)
        except (ImportError, AttributeError, OSError):
            pass

    def le_ate_o_fim(self, marcas=()):
        """Returns the arrival time of each marker (searched in order)."""
        chegadas = []
        pendentes = list(marcas)
        cauda = b""
        while True:
            parte = os.read(self.fd, 1 << 20)
            agora = time.perf_counter()
            if not parte:
                return chegadas
            if self.guarda:
                self.partes.append(parte)
            self.total += len(parte)
            if pendentes:
                janela = cauda + parte
                inicio = 0
                while pendentes:
                    achado = janela.find(pendentes[0], inicio)
                    if achado < 0:
                        break
                    inicio = achado + len(pendentes[0])
                    pendentes.pop(0)
                    chegadas.append(agora)
                cauda = janela[max(inicio, len(janela) - 64) :]

    def texto(self):
        return b"".join(self.partes)


def executa(argv, cwd=None, entrada=b"", marcas=(), guarda=False, medidor=None):
    """Runs argv with `entrada` on a pipe and stdout on a pipe read here.
    Returns (wall seconds, exit status, peak RSS bytes, marker times, reader).
    With `medidor` (the mede_pico helper) the peak RSS is the program's own;
    without it, it is None."""
    relato = None
    if medidor:
        descritor, relato = tempfile.mkstemp(prefix="pico.")
        os.close(descritor)
        argv = [medidor, relato] + list(argv)
    le_saida, escreve_saida = os.pipe()
    le_entrada, escreve_entrada = os.pipe()
    inicio = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            if cwd:
                os.chdir(cwd)
            os.dup2(le_entrada, 0)
            os.dup2(escreve_saida, 1)
            for fd in (le_saida, escreve_saida, le_entrada, escreve_entrada):
                os.close(fd)
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    os.close(le_entrada)
    os.close(escreve_saida)
    os.write(escreve_entrada, entrada)
    os.close(escreve_entrada)
    r = leitor(le_saida, guarda)
    chegadas = r.le_ate_o_fim(marcas)
    os.close(le_saida)
    _, estado, _ = os.wait4(pid, 0)
    fim = time.perf_counter()
    status = os.waitstatus_to_exitcode(estado)
    pico = None
    if relato:
        with open(relato) as f:
            campos = f.read().split()
        os.unlink(relato)
        if status == 0 and len(campos) == 2:
            status, pico = int(campos[0]), int(campos[1]) * 1024
    return fim - inicio, status, pico, [c - inicio for c in chegadas], r


def prepara_execucao(origem, rascunho):
    """A fresh directory holding the unsorted register as clientes.txt."""
    dir_exec = os.path.join(rascunho, "execucao")
    shutil.rmtree(dir_exec, ignore_errors=True)
    os.mkdir(dir_exec)
    shutil.copyfile(origem, os.path.join(dir_exec, "clientes.txt"))
    os.sync()
    return dir_exec


def mede_carga_e_gravacao(binario, medidor, origem, n, rascunho):
    """Returns (seconds, peak RSS, path of the saved file)."""
    dir_exec = prepara_execucao(origem, rascunho)
    tempo, status, rss, _, r = executa([binario], dir_exec, b"6aa", guarda=True, medidor=medidor)
    salvo = os.path.join(dir_exec, "clientes.txt")
    gravado = os.path.getsize(salvo)
    if status != 0 or GRAVADO not in r.texto() or gravado != 72 * n:
        sys.exit("load + save of %d records failed: status %d, file %d bytes" % (n, status, gravado))
    return tempo, rss, salvo


def confere_ordem(origem, salvo):
    """The saved file must be the source in the oracle's list order, byte for byte."""
    with open(origem, "rb") as f:
        registros = oracle.decode_file(f.read())
    esperado = oracle.encode_all(oracle.insertion_order(registros))
    with open(salvo, "rb") as f:
        if f.read() != esperado:
            sys.exit("the saved %s is not the register in list order" % origem)


def codigo_do_ultimo(salvo):
    """The code of the last record in list order: the last image of a saved file."""
    with open(salvo, "rb") as f:
        f.seek(-oracle.IMAGE_SIZE, os.SEEK_END)
        return oracle.decode(f.read(oracle.IMAGE_SIZE)).codigo


def mede_dialogos(binario, origem, n, codigo, rascunho):
    """Query and removal of `codigo`, then listing by the letter M, in one
    session; seconds of each, from its prompt to the pause after it."""
    dir_exec = prepara_execucao(origem, rascunho)
    entrada = b"2%d\na3%d\na4Ma6aa" % (codigo, codigo)
    marcas = (FIM_DO_MENU, CODIGO, PAUSA, CODIGO, PAUSA, LETRA, PAUSA)
    _, status, _, chegadas, r = executa([binario], dir_exec, entrada, marcas=marcas, guarda=True)
    texto = r.texto()
    if status != 0 or len(chegadas) != len(marcas) or b"Cliente Excluido" not in texto:
        sys.exit("query, removal and listing on %d records failed: status %d" % (n, status))
    return chegadas[2] - chegadas[1], chegadas[4] - chegadas[3], chegadas[6] - chegadas[5]


def mede_relatorio(binario, origem, n, rascunho):
    """The time from the end of the menu to the pause after the report, and
    the report's text."""
    dir_exec = prepara_execucao(origem, rascunho)
    _, status, _, chegadas, r = executa(
        [binario], dir_exec, b"5a6aa", marcas=(FIM_DO_MENU, PAUSA), guarda=True
    )
    saida = r.texto()
    if status != 0 or len(chegadas) != 2:
        sys.exit("report of %d records failed: status %d" % (n, status))
    comeco = saida.index(FIM_DO_MENU) + len(FIM_DO_MENU)
    relatorio = saida[comeco : saida.index(PAUSA, comeco)]
    linhas = relatorio.count(b"\n ")
    if linhas != n:
        sys.exit("report of %d records showed %d lines" % (n, linhas))
    return chegadas[1] - chegadas[0], relatorio


def mede_cp_fsync(origem, rascunho):
    copia = os.path.join(rascunho, "copia.bin")
    if os.path.exists(copia):
        os.unlink(copia)
    os.sync()
    inicio = time.perf_counter()
    subprocess.run(["cp", origem, copia], check=True)
    fd = os.open(copia, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)
    return time.perf_counter() - inicio


def mede_cat(texto, rascunho):
    caminho = os.path.join(rascunho, "relatorio.txt")
    with open(caminho, "wb") as f:
        f.write(texto)
    cat = shutil.which("cat")
    tempo, status, _, _, r = executa([cat, caminho])
    if status != 0 or r.total != len(texto):
        sys.exit("cat of the report failed")
    return tempo


def mede_insercao(ajudante, origem):
    saida = subprocess.run(
        [ajudante, origem], check=True, capture_output=True, text=True
    ).stdout.split()
    campos = dict(zip(saida[0::2], saida[1::2]))
    return float(campos["insercao_s"]), float(campos["le_clientes_s"])


def mede_lista(bancada_lista):
    """Milliseconds per call on 1M-record lists, keyed by (benchmark, layout)."""
    filtro = "(busca_codigo_do_ultimo|busca_codigo_ausente|exclui_o_ultimo)/1000000/"
    saida = subprocess.run(
        [bancada_lista, "--benchmark_filter=" + filtro, "--benchmark_format=json"],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    resultado = {}
    for b in json.loads(saida)["benchmarks"]:
        escala = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        nome, _, disposicao = b["name"].split("/")[:3]
        resultado[(nome, int(disposicao))] = b["real_time"] * escala
    return resultado


def mede_fases(fases_carga, origem, rascunho):
    saida = subprocess.run(
        [fases_carga, origem, rascunho], check=True, capture_output=True, text=True
    ).stdout.split()
    return {k: float(v) for k, v in zip(saida[0::2], saida[1::2])}


def disco_livre(caminho):
    return shutil.disk_usage(caminho).free


def mediana_de(medidas, chave):
    return statistics.median(m[chave] for m in medidas)


def segundos(s):
    return "%.3f s" % s if s >= 0.1 else "%.1f ms" % (s * 1e3)


def mib(b):
    return "%.1f MiB" % (b / 2**20)


def rotulo(n):
    return "%dk" % (n // 1000) if n < 10**6 else "%gM" % (n / 10**6)


def desenha_svg(caminho, series):
    """Log-log plot of time against records; series: (name, color, dashed, points)."""
    larg, alt, esq, dir_, topo, base = 780, 460, 80, 230, 30, 60
    # A time too short to be measured (0) has no place on a log scale.
    series = [(nome, cor, tracejada, [(x, y) for x, y in p if y > 0])
              for nome, cor, tracejada, p in series]
    series = [s for s in series if s[3]]
    xs = [x for _, _, _, p in series for x, _ in p]
    ys = [y for _, _, _, p in series for _, y in p]
    x0, x1 = math.floor(math.log10(min(xs))), math.ceil(math.log10(max(xs)))
    y0, y1 = math.floor(math.log10(min(ys))), math.ceil(math.log10(max(ys)))
    if x1 == x0:
        x1 += 1
    if y1 == y0:
        y1 += 1

    def px(x):
        return esq + (math.log10(x) - x0) / (x1 - x0) * (larg - esq - dir_)

    def py(y):
        return alt - base - (math.log10(y) - y0) / (y1 - y0) * (alt - base - topo)

    partes = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
        'font-family="sans-serif" font-size="12">' % (larg, alt),
        '<rect width="100%" height="100%" fill="white"/>',
    ]
    for e in range(x0, x1 + 1):
        x = px(10**e)
        partes.append(
            '<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#ddd"/>' % (x, topo, x, alt - base)
        )
        partes.append(
            '<text x="%.1f" y="%d" text-anchor="middle">%s</text>'
            % (x, alt - base + 18, rotulo(10**e) if e >= 3 else str(10**e))
        )
    for e in range(y0, y1 + 1):
        y = py(10**e)
        partes.append(
            '<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#ddd"/>' % (esq, y, larg - dir_, y)
        )
        partes.append(
            '<text x="%d" y="%.1f" text-anchor="end">%s</text>' % (esq - 6, y + 4, "%g s" % 10.0**e)
        )
    partes.append(
        '<text x="%d" y="%d" text-anchor="middle">records (log)</text>'
        % ((esq + larg - dir_) // 2, alt - 15)
    )
    partes.append(
        '<text x="18" y="%d" transform="rotate(-90 18 %d)" text-anchor="middle">'
        "wall time (log)</text>" % ((topo + alt - base) // 2, (topo + alt - base) // 2)
    )
    for i, (nome, cor, tracejada, pontos) in enumerate(series):
        traco = ' stroke-dasharray="6,4"' if tracejada else ""
        caminho_svg = " ".join("%.1f,%.1f" % (px(x), py(y)) for x, y in pontos)
        partes.append(
            '<polyline points="%s" fill="none" stroke="%s" stroke-width="2"%s/>'
            % (caminho_svg, cor, traco)
        )
        if not tracejada:
            for x, y in pontos:
                partes.append(
                    '<circle cx="%.1f" cy="%.1f" r="3.5" fill="%s"/>' % (px(x), py(y), cor)
                )
        ly = topo + 10 + 22 * i
        partes.append(
            '<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="2"%s/>'
            % (larg - dir_ + 12, ly, larg - dir_ + 36, ly, cor, traco)
        )
        partes.append('<text x="%d" y="%d">%s</text>' % (larg - dir_ + 42, ly + 4, nome))
    partes.append("</svg>")
    with open(caminho, "w") as f:
        f.write("\n".join(partes) + "\n")


def maquina():
    """The CPU as lscpu names it, its caches, the CPU set the runs were pinned
    to, and the disk of the scratch directory."""
    campos = {}
    try:
        for linha in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            chave, _, valor = linha.partition(":")
            campos[chave.strip()] = valor.strip()
    except OSError:
        pass
    cpu = "%s, %s CPUs, L2 %s, L3 %s%s" % (
        campos.get("Model name", "unknown CPU"),
        campos.get("CPU(s)", "?"),
        campos.get("L2 cache", "?"),
        campos.get("L3 cache", "?"),
        (", under " + campos["Hypervisor vendor"]) if "Hypervisor vendor" in campos else "",
    )
    afinidade = sorted(os.sched_getaffinity(0))
    fixado = "%d-%d" % (afinidade[0], afinidade[-1]) if afinidade else "?"
    df = subprocess.run(["df", "-h", "--output=source,fstype,size", tempfile.gettempdir()],
                        capture_output=True, text=True).stdout.strip().splitlines()
    return "%s; runs pinned to CPUs %s; disk: %s" % (
        cpu, fixado, "; ".join(" ".join(l.split()) for l in df[1:2]))


FASES = [
    ("read", "read", "floor_read", "a plain read of the file"),
    ("hash", "hash of the bytes read", None, None),
    ("decode", "decode and allocation", "floor_first_touch", "first touch of the records' memory"),
    ("sort", "sort", "floor_sort", "std::sort of as many 32-bit integers"),
    ("move", "move into list order and link", None, None),
    ("encode_write", "encode and write", None, None),
    ("fsync", "fsync", None, None),
    ("rename_dirsync", "rename and directory fsync", None, None),
    ("release", "release", None, None),
]


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default=os.path.join(RAIZ, "build-bench"))
    p.add_argument("--sizes", default="10000,100000,1000000,10000000")
    p.add_argument("--kinds", default=",".join(TIPOS))
    p.add_argument("--insertion-sizes", default="5000,10000,20000,40000")
    p.add_argument("--phase-sizes", default="1000000,10000000")
    p.add_argument("--dialogue-sizes", default="1000000,10000000")
    p.add_argument("--check-limit", type=int, default=100000,
                   help="largest size whose saved file is checked against the oracle")
    p.add_argument("--repeat", type=int, default=5, help="runs per figure; the median is kept")
    p.add_argument("--scratch", default=None, help="scratch directory (default: a new one in /tmp)")
    p.add_argument("--no-write", action="store_true", help="print only; leave BENCHMARKS.md")
    p.add_argument("--no-microbench", action="store_true")
    a = p.parse_args()

    a.build = os.path.abspath(a.build)  # the programs run in the scratch directory
    binario = os.path.join(a.build, "cad_client")
    ajudante = os.path.join(a.build, "bench", "carga_por_insercao")
    medidor = os.path.join(a.build, "bench", "mede_pico")
    gerador = os.path.join(a.build, "bench", "gera_cadastro")
    fases_carga = os.path.join(a.build, "bench", "fases_carga")
    bancada_lista = os.path.join(a.build, "bench", "bench_client_list")
    numeros = lambda texto: [int(x) for x in texto.split(",") if x]  # noqa: E731
    tamanhos = numeros(a.sizes)
    tipos = [t for t in a.kinds.split(",") if t]
    rascunho = a.scratch or tempfile.mkdtemp(prefix="cad_client_scaling.")
    os.makedirs(rascunho, exist_ok=True)

    linhas = {}  # (kind, n) -> medians
    fases = {}  # (kind, n) -> medians of the phases and floors
    dialogos = {}  # n -> (query, removal, listing) medians
    insercao = {}  # (kind, n) -> (insertion, le_clientes)
    pulados = []
    try:
        for tipo in tipos:
            for n in tamanhos:
                # The source, its run copy, the new file beside it, the cp copy
                # and the report text.
                preciso = 4 * 72 * n + 64 * n
                if disco_livre(rascunho) < preciso:
                    msg = "%s register of %s records skipped: it needs %.1f GB free in %s, %.1f GB are" % (
                        tipo, "{:,}".format(n), preciso / 1e9, rascunho, disco_livre(rascunho) / 1e9)
                    print(msg, file=sys.stderr, flush=True)
                    pulados.append(msg)
                    continue
                origem = arquivo_de(gerador, tipo, n, rascunho)
                print("%s, %s records ..." % (tipo, rotulo(n)), file=sys.stderr, flush=True)
                cargas, copias, relatorios, cats = [], [], [], []
                for i in range(a.repeat):
                    cargas.append(mede_carga_e_gravacao(binario, medidor, origem, n, rascunho))
                    if i == 0 and n <= a.check_limit:
                        confere_ordem(origem, cargas[0][2])
                    if i == 0:
                        ultimo = codigo_do_ultimo(cargas[0][2])
                    copias.append(mede_cp_fsync(origem, rascunho))
                for _ in range(a.repeat):
                    relatorios.append(mede_relatorio(binario, origem, n, rascunho))
                    cats.append(mede_cat(relatorios[-1][1], rascunho))
                linhas[(tipo, n)] = {
                    "arquivo": 72 * n,
                    "carga": statistics.median(c[0] for c in cargas),
                    "rss": max(c[1] for c in cargas),
                    "cp": statistics.median(copias),
                    "relatorio": statistics.median(r[0] for r in relatorios),
                    "texto": len(relatorios[0][1]),
                    "cat": statistics.median(cats),
                }
                del relatorios
                if tipo == "realistic" and n in numeros(a.dialogue_sizes):
                    medidas = [mede_dialogos(binario, origem, n, ultimo, rascunho)
                               for _ in range(a.repeat)]
                    dialogos[n] = tuple(statistics.median(m[i] for m in medidas) for i in range(3))
                if n in numeros(a.phase_sizes):
                    medidas = [mede_fases(fases_carga, origem, rascunho) for _ in range(a.repeat)]
                    fases[(tipo, n)] = {k: mediana_de(medidas, k) for k in medidas[0]}
                shutil.rmtree(os.path.join(rascunho, "execucao"), ignore_errors=True)
                for resto in ("relatorio.txt", "copia.bin", origem):
                    if os.path.exists(os.path.join(rascunho, resto)):
                        os.unlink(os.path.join(rascunho, resto))
            for n in numeros(a.insertion_sizes):
                print("insertion loader, %s, %s records ..." % (tipo, rotulo(n)), file=sys.stderr,
                      flush=True)
                origem = arquivo_de(gerador, tipo, n, rascunho)
                medidas = [mede_insercao(ajudante, origem) for _ in range(min(a.repeat, 3))]
                insercao[(tipo, n)] = (
                    statistics.median(m[0] for m in medidas),
                    statistics.median(m[1] for m in medidas),
                )
        lista = {} if a.no_microbench else mede_lista(bancada_lista)
    finally:
        if a.scratch is None:
            shutil.rmtree(rascunho, ignore_errors=True)

    texto = relato(linhas, fases, dialogos, insercao, lista, pulados)
    print(texto)
    if a.no_write:
        return
    series = []
    cores = {"random": ("#1f6fd1", "#7fb0ea"), "realistic": ("#c2410c", "#f0a070")}
    for tipo in tipos:
        pontos = sorted((n, l) for (t, n), l in linhas.items() if t == tipo)
        series.append(("load+save, %s" % tipo, cores[tipo][0], False,
                       [(n, l["carga"]) for n, l in pontos]))
        series.append(("report, %s" % tipo, cores[tipo][1], False,
                       [(n, l["relatorio"]) for n, l in pontos]))
    pontos = sorted((n, l) for (t, n), l in linhas.items() if t == tipos[0])
    series.append(("cp + fsync", "#888", False, [(n, l["cp"]) for n, l in pontos]))
    ins = sorted((n, v) for (t, n), v in insercao.items() if t == "random")
    series.append(("insertion loader, random", "#2a9d3a", False, [(n, i) for n, (i, _) in ins]))
    if ins:
        # n^2 through the largest measured point, up to the largest size.
        n_max, (i_max, _) = ins[-1]
        c = i_max / n_max**2
        maiores = sorted(set([n_max] + [n for (_, n) in linhas if n > n_max]))
        if len(maiores) > 1:
            series.append(("insertion, n\u00b2 extrapolated", "#2a9d3a", True,
                           [(n, c * n * n) for n in maiores]))
    desenha_svg(os.path.join(RAIZ, "bench", "scaling.svg"), [s for s in series if s[3]])
    escreve_markdown(texto)


def relato(linhas, fases, dialogos, insercao, lista, pulados):
    partes = ["Machine: " + maquina(), ""]
    partes += ["Skipped: " + m for m in pulados] + ([""] if pulados else [])
    partes += [
        "| register | records | file | load + save | cp + fsync | ratio | peak RSS | RSS / file "
        "| report | cat | ratio | report text |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    sem_tempo = False
    for (tipo, n), l in sorted(linhas.items()):
        # A report short enough to arrive in the same read as the menu before
        # it cannot be timed by the arrivals.
        if l["relatorio"] > 0:
            relatorio = segundos(l["relatorio"])
            razao = "%.2f" % (l["relatorio"] / l["cat"])
        else:
            relatorio, razao, sem_tempo = "—", "—", True
        partes.append(
            "| %s | %s | %s | %s | %s | %.2f | %s | %.2f | %s | %s | %s | %s |"
            % (tipo, "{:,}".format(n), mib(l["arquivo"]), segundos(l["carga"]), segundos(l["cp"]),
               l["carga"] / l["cp"], mib(l["rss"]), l["rss"] / l["arquivo"],
               relatorio, segundos(l["cat"]), razao, mib(l["texto"]))
        )
    if sem_tempo:
        partes += ["", "—: the whole report arrived in the same read as the menu before it, "
                   "too soon to be timed by its arrival."]
    for (tipo, n), f in sorted(fases.items()):
        partes += ["", "Phases of one load and save, %s register, %s records (fases_carga; "
                   "medians; each floor measured in the same process right after):" % (
                       tipo, "{:,}".format(n)), "",
                   "| phase | ms | floor | floor ms | phase / floor |", "|---|---:|---|---:|---:|"]
        for chave, nome, piso, descricao in FASES:
            if piso:
                partes.append("| %s | %.1f | %s | %.1f | %.2f |" % (
                    nome, f[chave], descricao, f[piso], f[chave] / f[piso]))
            else:
                partes.append("| %s | %.1f | | | |" % (nome, f[chave]))
        escrita = f["encode_write"] + f["fsync"]
        partes.append("| encode, write and fsync | %.1f | a write + fsync of the same bytes | %.1f "
                      "| %.2f |" % (escrita, f["floor_write_fsync"], escrita / f["floor_write_fsync"]))
        partes.append("| all phases | %.1f | | | |" % f["phases_total"])
        partes.append("| le_clientes + grava_clientes + release, whole | %.1f | | | |" % f["whole"])
    if dialogos:
        partes += ["", "| records (realistic) | query of the last record | removal of the last "
                   "record | listing by the letter M |", "|---:|---:|---:|---:|"]
        for n, (c, e, l) in sorted(dialogos.items()):
            partes.append("| %s | %s | %s | %s |" % ("{:,}".format(n), segundos(c), segundos(e),
                                                     segundos(l)))
    if insercao:
        partes += ["", "| register | records | insertion loader | le_clientes | insertion / "
                   "le_clientes |", "|---|---:|---:|---:|---:|"]
        for (tipo, n), (ins, rap) in sorted(insercao.items()):
            partes.append("| %s | %s | %s | %s | %.0f |" % (
                tipo, "{:,}".format(n), segundos(ins), segundos(rap), ins / rap))

    alvos = []

    def alvo(figura, valor, limite, maior=False, formato="%.2f"):
        ok = valor >= limite if maior else valor <= limite
        alvos.append(
            "| %s | %s | %s %s | %s |"
            % (figura, formato % valor, "at least" if maior else "at most", formato % limite,
               "met" if ok else "NOT met")
        )

    real = {n: l for (t, n), l in linhas.items() if t == "realistic"}
    aleatorio = {n: l for (t, n), l in linhas.items() if t == "random"}
    M, DM = 10**6, 10**7
    if M in real:
        alvo("realistic: load + save of 1M against cp + fsync", real[M]["carga"] / real[M]["cp"], 4.5)
    if DM in real:
        alvo("realistic: load + save of 10M against cp + fsync", real[DM]["carga"] / real[DM]["cp"],
             5.5)
    if M in real and DM in real:
        alvo("realistic: load + save of 10M against 1M", real[DM]["carga"] / real[M]["carga"], 12)
    if ("realistic", M) in fases:
        alvo("realistic: sort phase at 1M, ms", fases[("realistic", M)]["sort"], 200,
             formato="%.0f")
    for n in (M, DM):
        if n in real:
            alvo("realistic: option 5 over %s against cat of its text" % rotulo(n),
                 real[n]["relatorio"] / real[n]["cat"], 2.5)
    for t, tab in (("realistic", real), ("random", aleatorio)):
        for n in (M, DM):
            if n in tab:
                alvo("%s: peak RSS with %s loaded against file size" % (t, rotulo(n)),
                     tab[n]["rss"] / tab[n]["arquivo"], 1.7)
    if M in aleatorio:
        alvo("random: load + save of 1M against cp + fsync", aleatorio[M]["carga"] / aleatorio[M]["cp"], 5)
        alvo("random: option 5 over 1M against cat of its text",
             aleatorio[M]["relatorio"] / aleatorio[M]["cat"], 6)
    if ("random", 20000) in insercao:
        ins, rap = insercao[("random", 20000)]
        alvo("random: insertion loading against le_clientes, 20k", ins / rap, 50, maior=True,
             formato="%.0f")
    for (nome, disposicao), ms in sorted(lista.items(), key=lambda x: (x[0][1], x[0][0])):
        figura = {
            "busca_codigo_ausente": "inclusion search by code (absent)",
            "busca_codigo_do_ultimo": "query: busca_codigo of the last record",
            "exclui_o_ultimo": "removal of the last record (search + exclui)",
        }[nome]
        onde = (
            "1M random list as loaded, ms"
            if disposicao == 0
            else "1M random list with records scattered in memory (worst case), ms"
        )
        alvo("%s, %s" % (figura, onde), ms, 100, formato="%.1f")
    partes += ["", "| target | measured | bound | verdict |", "|---|---:|---:|---|"] + alvos
    return "\n".join(partes)


def escreve_markdown(texto):
    """Replaces the block between the scaling markers; everything from the
    companion commands' marker to the end stays as it is, byte for byte."""
    caminho = os.path.join(RAIZ, "BENCHMARKS.md")
    marca_ini, marca_fim = "<!-- scaling:begin -->", "<!-- scaling:end -->"
    bloco = "%s\n%s\n\n![time against records](bench/scaling.svg)\n%s" % (marca_ini, texto, marca_fim)
    atual = open(caminho).read() if os.path.exists(caminho) else "# Benchmarks\n\n"
    cabeca, marca, cauda = atual.partition(MARCA_COMPANHEIROS)
    if marca_ini in cabeca and marca_fim in cabeca.split(marca_ini, 1)[1]:
        antes, resto = cabeca.split(marca_ini, 1)
        cabeca = antes + bloco + resto.split(marca_fim, 1)[1]
    else:
        cabeca = cabeca.rstrip("\n") + "\n\n" + bloco + "\n\n"
    with open(caminho, "w") as f:
        f.write(cabeca + marca + cauda)


if __name__ == "__main__":
    main()
