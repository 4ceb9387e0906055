"""exporta_clientes against an independent reading of the record images.

The CSV is parsed back with the csv module and compared field by field with
the records decoded here with struct, on the sample register and on damaged
files. Texts are compared as bytes (latin-1 maps each byte to one character).

Environment: EXPORTA_CLIENTES, CAD_CLIENT (binaries), GERA_EXEMPLO (script).
"""

import csv
import io
import math
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

EXPORTA = os.environ["EXPORTA_CLIENTES"]
CAD_CLIENT = os.environ["CAD_CLIENT"]
GERA_EXEMPLO = os.environ["GERA_EXEMPLO"]
FORMATO = "<i30s15sd11s4s"
CABECALHO = ["codigo", "nome", "CPF", "renda", "dn"]


def texto_do_campo(dados):
    # Up to the first zero byte; a field with none is cut at its last byte.
    fim = dados.find(b"\0")
    return dados[: len(dados) - 1] if fim < 0 else dados[:fim]


def renda_como_relatorio(valor):
    if math.isnan(valor):
        return "-nan" if math.copysign(1.0, valor) < 0 else "nan"
    return "%g" % valor


def registros_de(dados):
    linhas = []
    for k in range(len(dados) // 72):
        codigo, nome, cpf, renda, dn, _ = struct.unpack_from(FORMATO, dados, 72 * k)
        linhas.append(
            [
                str(codigo),
                texto_do_campo(nome).decode("latin-1"),
                texto_do_campo(cpf).decode("latin-1"),
                renda_como_relatorio(renda),
                texto_do_campo(dn).decode("latin-1"),
            ]
        )
    return linhas


def imagem(codigo=1, nome=b"Ana", cpf=b"111.444.777-35", renda=1.0, dn=b"01/01/2000", ligacao=b""):
    return struct.pack(FORMATO, codigo, nome, cpf, renda, dn, ligacao)


def bruta(nome=b"\0" * 30, cpf=b"\0" * 15, dn=b"\0" * 11, renda=b"\0" * 8, codigo=b"\1\0\0\0"):
    dados = codigo + nome + cpf + renda + dn + b"\xAA" * 4
    assert len(dados) == 72
    return dados


def exporta(args, cwd, timeout=10, **kwargs):
    return subprocess.run(
        [EXPORTA, *args], cwd=cwd, capture_output=True, timeout=timeout, **kwargs
    )


class ComDiretorio(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="exporta_")
        self.addCleanup(shutil.rmtree, self.dir)

    def grava(self, dados, nome="clientes.txt"):
        caminho = os.path.join(self.dir, nome)
        with open(caminho, "wb") as f:
            f.write(dados)
        return caminho

    def confere_csv(self, saida, esperados):
        # RFC 4180: every record, the last included, ends with CRLF.
        self.assertTrue(saida.startswith(b"codigo,nome,CPF,renda,dn\r\n"))
        self.assertTrue(saida.endswith(b"\r\n"))
        linhas = list(csv.reader(io.StringIO(saida.decode("latin-1"), newline="")))
        self.assertEqual(linhas[0], CABECALHO)
        self.assertEqual(linhas[1:], esperados)
        # Outside quoted fields there is no bare CR or LF.
        sem_aspas = b"".join(saida.split(b'"')[0::2])
        self.assertEqual(sem_aspas.count(b"\n"), len(esperados) + 1)
        self.assertEqual(sem_aspas.count(b"\r"), len(esperados) + 1)


class CadastroDeExemplo(ComDiretorio):
    def setUp(self):
        super().setUp()
        r = subprocess.run([sys.executable, GERA_EXEMPLO], cwd=self.dir, capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.caminho = os.path.join(self.dir, "clientes.txt")
        with open(self.caminho, "rb") as f:
            self.dados = f.read()

    def test_exemplo_tem_o_que_se_promete(self):
        registros = registros_de(self.dados)
        self.assertEqual(len(self.dados), 72 * len(registros))
        self.assertGreaterEqual(len(registros), 18)
        self.assertEqual(len({r[0] for r in registros}), len(registros))
        for codigo, nome, cpf, renda, dn in registros:
            with self.subTest(nome=nome):
                self.assertTrue(cpf_valido(cpf), cpf)
                time.strptime(dn, "%d/%m/%Y")  # a real date, DD/MM/YYYY
                self.assertEqual(len(dn), 10)
                self.assertGreater(float(renda), 0)
                self.assertGreater(int(codigo), 0)
        nomes = [r[1].encode("latin-1") for r in registros]
        self.assertTrue(any(b >= 0x80 for n in nomes for b in n), "accented names")
        nomes_em_maiusculas = [n.upper() for n in nomes]
        self.assertLess(len(set(nomes_em_maiusculas)), len(nomes), "equal names in other case")
        self.assertIn(b"\xc3\xa3", b"".join(nomes), "UTF-8 bytes as typed")

    def test_gerador_nunca_substitui_um_cadastro(self):
        r = subprocess.run([sys.executable, GERA_EXEMPLO], cwd=self.dir, capture_output=True)
        self.assertNotEqual(r.returncode, 0)
        with open(self.caminho, "rb") as f:
            self.assertEqual(f.read(), self.dados)

    def test_exporta_o_exemplo_em_ordem_do_arquivo(self):
        for args in ([], [self.caminho], ["--", self.caminho]):
            with self.subTest(args=args):
                r = exporta(args, self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, b"")
                self.confere_csv(r.stdout, registros_de(self.dados))
        self.assertIn(b'"Souza, Maria"', r.stdout)
        self.assertIn(b'"Pedro ""Pedr\xc3\xa3o"" Melo"', r.stdout)

    def test_so_le_o_cadastro(self):
        os.chmod(self.caminho, 0o400)
        antes = os.stat(self.caminho)
        r = exporta([], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        depois = os.stat(self.caminho)
        self.assertEqual((antes.st_mtime_ns, antes.st_ino, antes.st_mode),
                         (depois.st_mtime_ns, depois.st_ino, depois.st_mode))
        self.assertEqual(os.listdir(self.dir), ["clientes.txt"])

    def test_exporta_durante_uma_execucao_do_programa(self):
        # cad_client holds the register for its whole run; the export must
        # neither wait for it nor disturb it.
        programa = subprocess.Popen([CAD_CLIENT], cwd=self.dir, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(programa.kill)
        programa.stdin.write(b"5")
        programa.stdin.flush()
        # The report is out and the pause awaits a key: the run holds the lock.
        saida = b""
        while not saida.endswith(b"continuar\t"):
            bloco = os.read(programa.stdout.fileno(), 65536)
            self.assertTrue(bloco, saida)
            saida += bloco
        r = exporta([], self.dir, timeout=5)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.confere_csv(r.stdout, registros_de(self.dados))
        resto, _ = programa.communicate(b"x6xx", timeout=10)
        saida += resto
        self.assertEqual(programa.returncode, 0)
        # The report shows the same records as the export, in name order.
        relatorio = saida.split(b"\n\tRELATORIO GERAL:\n", 1)[1].split(b"\n\nPrecione", 1)[0]
        linhas = [l[1:].decode("latin-1") for l in relatorio.split(b"\n") if l]
        self.assertEqual(sorted(linhas), sorted(", ".join(r) for r in registros_de(self.dados)))


def cpf_valido(cpf):
    digitos = [int(c) for c in cpf if c.isdigit()]
    if len(digitos) != 11 or len(set(digitos)) == 1:
        return False
    for n in (9, 10):
        soma = sum(d * p for d, p in zip(digitos[:n], range(n + 1, 1, -1)))
        if digitos[n] != (0 if soma % 11 < 2 else 11 - soma % 11):
            return False
    return True


class ArquivosDanificados(ComDiretorio):
    CASOS = {
        "vazio": b"",
        "um_byte": b"\x01",
        "imagem_incompleta": b"\x01" * 71,
        "um_byte_a_mais": imagem() + b"\x7f",
        "tres_imagens_e_sobra": imagem(1) + imagem(2) + imagem(3) + b"\x00" * 50,
        "tudo_0xff": b"\xff" * 72 * 2,
        "textos_sem_terminador": bruta(nome=b"N" * 30, cpf=b"1" * 15, dn=b"D" * 11),
        "codigos_negativos_e_repetidos":
            imagem(-5) + imagem(-5) + imagem(0) + imagem(-2147483648) + imagem(2147483647),
        "separadores_no_texto": b"".join(
            imagem(nome=n) for n in (b"a,b", b'"', b'a""b', b"linha\nnova", b"cr\rx",
                                     b"crlf\r\n", b" espaco ", b"", b"\t", b"\xff\xfe"))
            + imagem(cpf=b"1,2", dn=b'"x"'),
        "lixo_apos_terminador": bruta(nome=b"Ana\0\x01,\"\n" + b"\xff" * 22,
                                      cpf=b"1\0" + b"," * 13, dn=b"d\0" + b"\n" * 9),
        "rendas": b"".join(imagem(renda=v) for v in (
            0.0, -0.0, -1.5, 1e300, 5e-324, math.inf, -math.inf, math.nan, 1234567.0,
            99999.99, 0.1)),
    }

    def test_tabela_de_arquivos(self):
        for nome, dados in self.CASOS.items():
            with self.subTest(caso=nome):
                self.grava(dados)
                r = exporta([], self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.confere_csv(r.stdout, registros_de(dados))

    def test_rendas_na_forma_do_relatorio(self):
        self.grava(self.CASOS["rendas"])
        linhas = exporta([], self.dir).stdout.decode().split("\r\n")[1:-1]
        self.assertEqual([l.split(",")[3] for l in linhas],
                         ["0", "-0", "-1.5", "1e+300", "4.94066e-324", "inf", "-inf", "nan",
                          "1.23457e+06", "100000", "0.1"])

    def test_cadastro_grande(self):
        dados = b"".join(imagem(k, b"Cliente %d, \"x\"" % k, renda=k + 0.5) for k in range(5000))
        self.grava(dados)
        r = exporta([], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.confere_csv(r.stdout, registros_de(dados))


class Erros(ComDiretorio):
    def confere_falha(self, args, status=1):
        r = exporta(args, self.dir)
        self.assertEqual(r.returncode, status, r)
        self.assertEqual(r.stdout, b"")
        self.assertIn(b"exporta_clientes", r.stderr)

    def test_arquivo_ausente_ou_nao_regular(self):
        self.confere_falha([])
        self.confere_falha(["nao_existe.txt"])
        self.confere_falha(["--", "--help"])
        os.mkdir(os.path.join(self.dir, "diretorio"))
        self.confere_falha(["diretorio"])
        os.mkfifo(os.path.join(self.dir, "fila"))
        self.confere_falha(["fila"])  # never waits for a writer
        self.confere_falha(["/dev/null"])

    def test_uso_incorreto(self):
        self.grava(imagem())
        self.confere_falha(["clientes.txt", "outro"], status=2)
        self.confere_falha(["-x"], status=2)
        self.confere_falha(["--ajuda"], status=2)

    def test_ajuda(self):
        r = exporta(["--help"], self.dir)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith(b"Uso: exporta_clientes [ARQUIVO]\n"))
        self.assertEqual(r.stderr, b"")

    def test_saida_cheia(self):
        self.grava(imagem())
        with open("/dev/full", "wb") as cheio:
            r = subprocess.run([EXPORTA], cwd=self.dir, stdout=cheio, stderr=subprocess.PIPE)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"erro de escrita", r.stderr)

    @unittest.skipUnless(os.geteuid() != 0 or shutil.which("setpriv"), "needs setpriv as root")
    def test_arquivo_ilegivel(self):
        caminho = self.grava(imagem())
        os.chmod(caminho, 0)
        os.chmod(self.dir, 0o755)
        prefixo = []
        if os.geteuid() == 0:
            prefixo = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        r = subprocess.run([*prefixo, EXPORTA, caminho], capture_output=True, timeout=10)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")
        self.assertIn(b"nao foi possivel abrir", r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
