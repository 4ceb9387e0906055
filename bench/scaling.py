#!/usr/bin/env python3
"""Scaling figures of cad_client: load + save and the general report of
registers of random clients, each beside its baseline measured in the same run.

For every size the script writes a register file of random clients (fixed
seed), then, in a scratch directory, runs the real binary through pipes:

  load + save   keys "6", a key at the pause prompt, a key after the save
                message; timed from start to exit, peak RSS from wait4.
  report        keys "5", the pause key, then "6" and its two keys; the report
                is timed from the arrival of the menu it answers to the arrival
                of the pause prompt after it, on a pipe read by this script.
  cp + fsync    `cp` of the same file, then fsync of the copy.
  cat           `cat` of the same report text to the same kind of pipe reader.

The loading one `insere_ordenado` per image (quadratic) runs through the helper
carga_por_insercao only at the small sizes given by --insertion-sizes; the
microbenchmarks of search and removal on a 1,000,000-record list come from
bench_client_list. Prints one table and, unless --no-write, writes it with an
SVG plot to BENCHMARKS.md and bench/scaling.svg.

Only the standard library is used.
"""

import argparse
import json
import math
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IMAGEM = struct.Struct("<i30s15sd11s4x")  # 72 bytes, packed, little-endian
assert IMAGEM.size == 72
LETRAS = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ    "
FIM_DO_MENU = b"PARA FINALIZAR:\n\n\t"
PAUSA = b"\n\nPrecione uma tecla para continuar\t"
GRAVADO = b"\n\nArquivo cadastrado"
SEMENTE = 20240601


def gera_arquivo(caminho, n, semente):
    """n random clients: names of 2 to 29 letters and blanks in random case,
    codes 1..n shuffled, valid-looking CPF, income and date."""
    aleatorio = random.Random(semente + n)
    codigos = list(range(1, n + 1))
    aleatorio.shuffle(codigos)
    escolhe = aleatorio.choices
    tamanho = aleatorio.randint
    com = aleatorio.randrange
    bloco = bytearray(IMAGEM.size * min(n, 65536))
    with open(caminho, "wb") as saida:
        usados = 0
        for codigo in codigos:
            nome = bytes(escolhe(LETRAS, k=tamanho(2, 29)))
            cpf = b"%011d" % com(10**11)
            renda = 100.0 + com(10**7) / 100.0
            dn = b"%02d/%02d/%04d" % (1 + com(28), 1 + com(12), 1920 + com(90))
            IMAGEM.pack_into(bloco, usados, codigo, nome, cpf, renda, dn)
            usados += IMAGEM.size
            if usados == len(bloco):
                saida.write(bloco)
                usados = 0
        saida.write(bloco[:usados])


def arquivo_de(n, rascunho):
    caminho = os.path.join(rascunho, "origem_%d.bin" % n)
    if not os.path.exists(caminho):
        gera_arquivo(caminho, n, SEMENTE)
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
    dir_exec = prepara_execucao(origem, rascunho)
    tempo, status, rss, _, r = executa([binario], dir_exec, b"6aa", guarda=True, medidor=medidor)
    gravado = os.path.getsize(os.path.join(dir_exec, "clientes.txt"))
    if status != 0 or GRAVADO not in r.texto() or gravado != 72 * n:
        sys.exit("load + save of %d records failed: status %d, file %d bytes" % (n, status, gravado))
    return tempo, rss


def mede_relatorio(binario, medidor, origem, n, rascunho):
    dir_exec = prepara_execucao(origem, rascunho)
    tempo, status, rss, chegadas, r = executa(
        [binario], dir_exec, b"5a6aa", marcas=(FIM_DO_MENU, PAUSA), guarda=True, medidor=medidor
    )
    saida = r.texto()
    if status != 0 or len(chegadas) != 2:
        sys.exit("report of %d records failed: status %d" % (n, status))
    comeco = saida.index(FIM_DO_MENU) + len(FIM_DO_MENU)
    relatorio = saida[comeco : saida.index(PAUSA, comeco)]
    linhas = relatorio.count(b"\n ")
    if linhas != n:
        sys.exit("report of %d records showed %d lines" % (n, linhas))
    return chegadas[1] - chegadas[0], tempo, rss, relatorio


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


def mede_insercao(ajudante, n, rascunho):
    saida = subprocess.run(
        [ajudante, arquivo_de(n, rascunho)], check=True, capture_output=True, text=True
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


def mediana(medir, vezes):
    return statistics.median(medir() for _ in range(vezes))


def segundos(s):
    return "%.3f s" % s if s >= 0.1 else "%.1f ms" % (s * 1e3)


def mib(b):
    return "%.1f MiB" % (b / 2**20)


def rotulo(n):
    return "%dk" % (n // 1000) if n < 10**6 else "%gM" % (n / 10**6)


def desenha_svg(caminho, series):
    """Log-log plot of time against records; series: (name, color, dashed, points)."""
    larg, alt, esq, dir_, topo, base = 780, 460, 80, 230, 30, 60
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
    modelo = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for linha in f:
                if linha.startswith("model name"):
                    modelo = linha.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    df = subprocess.run(["df", "-h", "--output=source,fstype,size", "/tmp", RAIZ],
                        capture_output=True, text=True).stdout.strip().splitlines()
    return "%d cores (nproc), %s; disk: %s" % (
        os.cpu_count() or 0, modelo, "; ".join(" ".join(l.split()) for l in df[1:2]))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default=os.path.join(RAIZ, "build-bench"))
    p.add_argument("--sizes", default="10000,100000,1000000,2000000")
    p.add_argument("--insertion-sizes", default="5000,10000,20000,40000")
    p.add_argument("--repeat", type=int, default=3, help="runs per figure; the median is kept")
    p.add_argument("--scratch", default=None, help="scratch directory (default: a new one in /tmp)")
    p.add_argument("--no-write", action="store_true", help="print only; leave BENCHMARKS.md")
    p.add_argument("--no-microbench", action="store_true")
    a = p.parse_args()

    a.build = os.path.abspath(a.build)  # the programs run in the scratch directory
    binario = os.path.join(a.build, "cad_client")
    ajudante = os.path.join(a.build, "bench", "carga_por_insercao")
    medidor = os.path.join(a.build, "bench", "mede_pico")
    bancada_lista = os.path.join(a.build, "bench", "bench_client_list")
    tamanhos = [int(x) for x in a.sizes.split(",") if x]
    tamanhos_insercao = [int(x) for x in a.insertion_sizes.split(",") if x]
    rascunho = a.scratch or tempfile.mkdtemp(prefix="cad_client_scaling.")
    os.makedirs(rascunho, exist_ok=True)

    linhas = {}
    try:
        for n in tamanhos:
            origem = arquivo_de(n, rascunho)
            print("%s records ..." % rotulo(n), file=sys.stderr, flush=True)
            cargas = [mede_carga_e_gravacao(binario, medidor, origem, n, rascunho) for _ in range(a.repeat)]
            copias = [mede_cp_fsync(origem, rascunho) for _ in range(a.repeat)]
            relatorios = [mede_relatorio(binario, medidor, origem, n, rascunho) for _ in range(a.repeat)]
            texto = relatorios[0][3]
            cats = [mede_cat(texto, rascunho) for _ in range(a.repeat)]
            linhas[n] = {
                "arquivo": 72 * n,
                "carga": statistics.median(t for t, _ in cargas),
                "rss": max(r for _, r in cargas),
                "cp": statistics.median(copias),
                "relatorio": statistics.median(r[0] for r in relatorios),
                "relatorio_total": statistics.median(r[1] for r in relatorios),
                "rss_relatorio": max(r[2] for r in relatorios),
                "texto": len(texto),
                "cat": statistics.median(cats),
            }
        insercao = {}
        for n in tamanhos_insercao:
            print("insertion loader, %s records ..." % rotulo(n), file=sys.stderr, flush=True)
            medidas = [mede_insercao(ajudante, n, rascunho) for _ in range(a.repeat)]
            insercao[n] = (
                statistics.median(m[0] for m in medidas),
                statistics.median(m[1] for m in medidas),
            )
        lista = {} if a.no_microbench else mede_lista(bancada_lista)
    finally:
        if a.scratch is None:
            shutil.rmtree(rascunho, ignore_errors=True)

    tabela = [
        "| records | file | load + save | cp + fsync | ratio | peak RSS | RSS / file "
        "| report | cat | ratio | report text |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for n, l in linhas.items():
        tabela.append(
            "| %s | %s | %s | %s | %.2f | %s | %.2f | %s | %s | %.2f | %s |"
            % (
                "{:,}".format(n),
                mib(l["arquivo"]),
                segundos(l["carga"]),
                segundos(l["cp"]),
                l["carga"] / l["cp"],
                mib(l["rss"]),
                l["rss"] / l["arquivo"],
                segundos(l["relatorio"]),
                segundos(l["cat"]),
                l["relatorio"] / l["cat"],
                mib(l["texto"]),
            )
        )
    tabela_insercao = [
        "| records | insertion loader | le_clientes | insertion / le_clientes |",
        "|---:|---:|---:|---:|",
    ]
    for n, (ins, rap) in insercao.items():
        tabela_insercao.append(
            "| %s | %s | %s | %.0f |" % ("{:,}".format(n), segundos(ins), segundos(rap), ins / rap)
        )

    alvos = []

    def alvo(figura, valor, limite, maior=False, formato="%.2f"):
        ok = valor >= limite if maior else valor <= limite
        alvos.append(
            "| %s | %s | %s %s | %s |"
            % (figura, formato % valor, "at least" if maior else "at most", formato % limite,
               "met" if ok else "NOT met")
        )

    if 10**6 in linhas:
        l = linhas[10**6]
        alvo("load + save of 1M against cp + fsync", l["carga"] / l["cp"], 5)
        alvo("peak RSS with 1M loaded against file size", l["rss"] / l["arquivo"], 1.7)
        alvo("option 5 over 1M against cat of its text", l["relatorio"] / l["cat"], 6)
        if 10**5 in linhas:
            alvo("load + save of 1M against 100k", l["carga"] / linhas[10**5]["carga"], 14)
    if 20000 in insercao:
        ins, rap = insercao[20000]
        alvo("insertion loading against le_clientes, 20k", ins / rap, 50, maior=True,
             formato="%.0f")
    for (nome, disposicao), ms in sorted(lista.items(), key=lambda x: (x[0][1], x[0][0])):
        figura = {
            "busca_codigo_ausente": "inclusion search by code (absent)",
            "busca_codigo_do_ultimo": "query: busca_codigo of the last record",
            "exclui_o_ultimo": "removal of the last record (search + exclui)",
        }[nome]
        onde = (
            "1M list as loaded, ms"
            if disposicao == 0
            else "1M list with records scattered in memory (worst case), ms"
        )
        alvo("%s, %s" % (figura, onde), ms, 100, formato="%.1f")

    texto = "\n".join(
        ["Machine: " + maquina(), ""]
        + tabela
        + [""]
        + tabela_insercao
        + ["", "| target | measured | bound | verdict |", "|---|---:|---:|---|"]
        + alvos
    )
    print(texto)

    if a.no_write:
        return
    series = [
        ("cad_client load+save", "#1f6fd1", False, [(n, l["carga"]) for n, l in linhas.items()]),
        ("cp + fsync", "#888", False, [(n, l["cp"]) for n, l in linhas.items()]),
        ("le_clientes (in process)", "#2a9d3a", False, [(n, r) for n, (_, r) in insercao.items()]),
        ("insertion loader", "#d1361f", False, [(n, i) for n, (i, _) in insercao.items()]),
    ]
    if insercao:
        # n^2 through the largest measured point, up to the largest size.
        n_max = max(insercao)
        c = insercao[n_max][0] / n_max**2
        pontos = [(n, c * n * n) for n in sorted(set([n_max] + [n for n in linhas if n > n_max]))]
        if len(pontos) > 1:
            series.append(("insertion, n\u00b2 extrapolated", "#d1361f", True, pontos))
    desenha_svg(os.path.join(RAIZ, "bench", "scaling.svg"), [s for s in series if s[3]])
    escreve_markdown(texto)


def escreve_markdown(texto):
    caminho = os.path.join(RAIZ, "BENCHMARKS.md")
    marca_ini, marca_fim = "<!-- scaling:begin -->", "<!-- scaling:end -->"
    bloco = "%s\n%s\n\n![time against records](bench/scaling.svg)\n%s" % (marca_ini, texto, marca_fim)
    if os.path.exists(caminho):
        atual = open(caminho).read()
        if marca_ini in atual and marca_fim in atual:
            antes = atual.split(marca_ini)[0]
            depois = atual.split(marca_fim, 1)[1]
            open(caminho, "w").write(antes + bloco + depois)
            return
    open(caminho, "w").write("# Benchmarks\n\n" + bloco + "\n")


if __name__ == "__main__":
    main()
