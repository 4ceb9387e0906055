"""verifica_clientes on small registers built with the test oracle: one
fixture per problem, the exact lines it reports, its exit status, and that
the file is never touched.

Environment: VERIFICA_CLIENTES (the binary).
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "oracle"))
from oracle import Record, encode, encode_all  # noqa: E402

VERIFICA = os.environ["VERIFICA_CLIENTES"]


def rec(codigo=1, nome=b"Ana Souza", cpf=b"111.444.777-35", renda=1500.5, dn=b"15/03/1980"):
    return Record(codigo, nome, cpf, renda, dn)


def cut(image, field_start, width, fill=b"X"):
    # The field filled to its whole width, with no terminator.
    return image[:field_start] + fill * width + image[field_start + width :]


CLEAN = [
    rec(17, b"Ana Souza", b"111.444.777-35"),
    rec(18, "Érica Antunes".encode(), b"52998224725", 2500.0, b"29/02/2000"),
]


def line(n, codigo, motivo):
    return "clientes.txt: registro %d (código %d): %s" % (n, codigo, motivo)


class Checker(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="verifica_")
        self.addCleanup(shutil.rmtree, self.dir)

    def run_on(self, data, args=(), name="clientes.txt"):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        done = subprocess.run(
            [VERIFICA, *args], cwd=self.dir, capture_output=True, timeout=30
        )
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data, "the register was changed")
        return done

    def test_each_problem_is_one_line_and_exit_1(self):
        ana = encode(rec(5, b"Ana"))
        cases = [
            ("code zero", encode(rec(0)), [line(1, 0, "código não é maior que zero")]),
            ("negative code", encode(rec(-3)), [line(1, -3, "código não é maior que zero")]),
            (
                "bad check digit",
                encode(rec(cpf=b"111.444.777-36")),
                [line(1, 1, 'CPF inválido: "111.444.777-36"')],
            ),
            ("all digits alike", encode(rec(cpf=b"11111111111")), [line(1, 1, 'CPF inválido: "11111111111"')]),
            ("empty CPF", encode(rec(cpf=b"")), [line(1, 1, 'CPF inválido: ""')]),
            (
                "impossible date",
                encode(rec(dn=b"29/02/1900")),
                [line(1, 1, 'data de nascimento inválida: "29/02/1900"')],
            ),
            (
                "control byte shown as escape",
                encode(rec(dn=b"1\n/02/1900")),
                [line(1, 1, 'data de nascimento inválida: "1\\x0A/02/1900"')],
            ),
            (
                "quote and backslash led by a backslash",
                encode(rec(cpf=b'111"4\\4-36')),
                [line(1, 1, 'CPF inválido: "111\\"4\\\\4-36"')],
            ),
            ("zero income", encode(rec(renda=0.0)), [line(1, 1, "renda não é um número maior que zero: 0")]),
            ("negative income", encode(rec(renda=-2.5)), [line(1, 1, "renda não é um número maior que zero: -2.5")]),
            ("NaN income", encode(rec(renda=float("nan"))), [line(1, 1, "renda não é um número maior que zero: nan")]),
            ("infinite income", encode(rec(renda=float("inf"))), [line(1, 1, "renda não é um número maior que zero: inf")]),
            (
                "name with no terminator",
                cut(ana, 4, 30),
                [line(1, 5, "nome sem byte zero nos 30 bytes do campo: o programa o corta em 29 bytes")],
            ),
            (
                "CPF with no terminator",
                cut(ana, 34, 15, b"1"),
                [
                    line(1, 5, "CPF sem byte zero nos 15 bytes do campo: o programa o corta em 14 bytes"),
                    line(1, 5, 'CPF inválido: "11111111111111"'),
                ],
            ),
            (
                "date with no terminator, valid once cut",
                ana[:57] + b"15/03/19801" + ana[68:],
                [line(1, 5, "data de nascimento sem byte zero nos 11 bytes do campo: o programa o corta em 10 bytes")],
            ),
            (
                "short tail",
                encode(rec()) + b"\x07" * 28,
                ["clientes.txt: 28 bytes no fim não formam um registro de 72 bytes: a próxima gravação os descarta"],
            ),
            (
                "a file shorter than one record",
                b"abc",
                ["clientes.txt: 3 bytes no fim não formam um registro de 72 bytes: a próxima gravação os descarta"],
            ),
        ]
        for label, data, expected in cases:
            with self.subTest(label):
                done = self.run_on(data)
                self.assertEqual(done.returncode, 1, done.stdout.decode())
                lines = done.stdout.decode().splitlines()
                self.assertEqual(lines[:-1], expected)
                self.assertRegex(lines[-1], r"^clientes\.txt: \d+ registros?, %d problemas?, nenhum aviso$" % len(expected))
                self.assertEqual(done.stderr, b"")

    def test_whole_reports(self):
        cases = [
            (
                "every problem of a record, one line each",
                [rec(0, b"Bia", b"123", -1.0, b"31/04/2001")],
                1,
                [
                    line(1, 0, "código não é maior que zero"),
                    line(1, 0, 'CPF inválido: "123"'),
                    line(1, 0, "renda não é um número maior que zero: -1"),
                    line(1, 0, 'data de nascimento inválida: "31/04/2001"'),
                    "clientes.txt: 1 registro, 4 problemas, nenhum aviso",
                ],
            ),
            (
                # By name "Ana" comes first, though it is the last in the file.
                "a repeated code names every record and the one reached",
                [
                    rec(7, b"Carla", b"52998224725"),
                    rec(8, b"Bruno", b"12345678909"),
                    rec(7, b"Beatriz", b"98765432100"),
                    rec(7, b"Ana", b"39053344705"),
                ],
                1,
                [
                    line(1, 7, "código repetido nos registros 1, 3 e 4; a consulta e a exclusão só alcançam o registro 4, o primeiro por nome"),
                    line(3, 7, "código repetido, como no registro 1"),
                    line(4, 7, "código repetido, como no registro 1"),
                    "clientes.txt: 4 registros, 3 problemas, nenhum aviso",
                ],
            ),
            (
                "equal names sharing a code: the first in the file is reached",
                [rec(7, b"ANA", b"52998224725"), rec(7, b"ana", b"12345678909")],
                1,
                [
                    line(1, 7, "código repetido nos registros 1 e 2; a consulta e a exclusão só alcançam o registro 1, o primeiro por nome"),
                    line(2, 7, "código repetido, como no registro 1"),
                    "clientes.txt: 2 registros, 2 problemas, nenhum aviso",
                ],
            ),
            (
                "warnings alone leave exit 0",
                [
                    rec(1, b"Ana", b"111.444.777-35"),
                    rec(2, b"Jo\xe3o", b"11144477735"),
                    rec(3, b"Rui", b"111 444 777 35"),
                ],
                0,
                [
                    line(1, 1, "aviso: o CPF 11144477735 está nos registros 1, 2 e 3"),
                    line(2, 2, 'aviso: nome não é UTF-8 válido: "Jo\\xE3o"'),
                    line(2, 2, "aviso: o mesmo CPF do registro 1"),
                    line(3, 3, "aviso: o mesmo CPF do registro 1"),
                    "clientes.txt: 3 registros, nenhum problema, 4 avisos",
                ],
            ),
            ("clean", CLEAN, 0, ["clientes.txt: 2 registros, nenhum problema, nenhum aviso"]),
            ("empty", [], 0, ["clientes.txt: 0 registros, nenhum problema, nenhum aviso"]),
        ]
        for label, records, status, expected in cases:
            with self.subTest(label):
                done = self.run_on(encode_all(records))
                self.assertEqual(done.stdout.decode().splitlines(), expected)
                self.assertEqual(done.returncode, status)

    def test_noncharacters_in_a_name_are_a_warning(self):
        # The importer refuses them; the workbook export writes U+FFFD.
        reason = ("aviso: nome com U+FFFE ou U+FFFF, que não são caracteres (não-caracteres do "
                  "Unicode): importa_clientes o recusa, e o .xlsx do exporta_clientes os escreve "
                  "como U+FFFD: ")
        for char in ("\ufffe", "\uffff"):
            with self.subTest(hex(ord(char))):
                done = self.run_on(encode(rec(nome=("Ana" + char).encode())))
                self.assertEqual(done.returncode, 0)
                self.assertEqual(done.stdout.decode().splitlines(), [
                    line(1, 1, reason + '"Ana%s"' % char),
                    "clientes.txt: 1 registro, nenhum problema, 1 aviso"])

    def test_control_characters_are_warnings(self):
        # The importer refuses them, so such a register could not come back
        # from its own export; a field already reported as a problem is not
        # warned about again.
        reason = "com caractere de controle, que importa_clientes recusa: "
        cases = [
            ("tab in the name", rec(nome=b"Ana\tSouza"), ["nome " + reason + '"Ana\\x09Souza"']),
            ("CR in the name", rec(nome=b"Ana\r"), ["nome " + reason + '"Ana\\x0D"']),
            ("DEL in the name", rec(nome=b"Ana\x7f"), ["nome " + reason + '"Ana\\x7F"']),
            ("C1 control in the name", rec(nome="Ana\u0085".encode()),
             ["nome " + reason + '"Ana\\xC2\\x85"']),
            ("tabs as the CPF's separators", rec(cpf=b"111\t444\t777\t35"),
             ["CPF " + reason + '"111\\x09444\\x09777\\x0935"']),
            ("tabs as the date's separators", rec(dn=b"15\t03\t1980"),
             ["data de nascimento " + reason + '"15\\x0903\\x091980"']),
            ("a no-break space is no control", rec(nome="Ana\u00a0Souza".encode()), []),
        ]
        for label, record, reasons in cases:
            with self.subTest(label):
                done = self.run_on(encode(record))
                self.assertEqual(done.returncode, 0)
                self.assertEqual(done.stdout.decode().splitlines(),
                                 [line(1, 1, "aviso: " + r) for r in reasons] +
                                 ["clientes.txt: 1 registro, nenhum problema, %s"
                                  % ("1 aviso" if reasons else "nenhum aviso")])

    def test_named_file_and_double_dash(self):
        data = encode(rec(0))
        for args, name in [(["outro.bin"], "outro.bin"), (["--", "-x.bin"], "-x.bin")]:
            with self.subTest(name):
                done = self.run_on(data, args, name)
                self.assertEqual(done.returncode, 1)
                self.assertTrue(done.stdout.decode().startswith(name + ": registro 1 (código 0): "))

    def test_misuse_and_files_it_cannot_read_exit_2(self):
        os.mkdir(os.path.join(self.dir, "pasta"))
        os.mkfifo(os.path.join(self.dir, "fila"))
        cases = [
            (["-x"], "Uso: verifica_clientes"),
            (["a", "b"], "Uso: verifica_clientes"),
            (["nada.bin"], "verifica_clientes: nada.bin: não foi possível abrir: arquivo inexistente"),
            (["pasta"], "verifica_clientes: pasta: é um diretório"),
            (["fila"], "verifica_clientes: fila: não é um arquivo comum"),
        ]
        if os.geteuid() != 0:
            with open(os.path.join(self.dir, "fechado.bin"), "wb") as f:
                f.write(encode(rec()))
            os.chmod(os.path.join(self.dir, "fechado.bin"), 0)
            cases.append((["fechado.bin"], "verifica_clientes: fechado.bin: não foi possível abrir: permissão negada"))
        for args, message in cases:
            with self.subTest(args=args):
                done = subprocess.run([VERIFICA, *args], cwd=self.dir, capture_output=True, timeout=10)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, b"")
                self.assertIn(message, done.stderr.decode())

    def test_a_closed_pipe_ends_it_by_sigpipe(self):
        with open(os.path.join(self.dir, "clientes.txt"), "wb") as f:
            f.write(encode(rec(0)))
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            done = subprocess.run([VERIFICA], cwd=self.dir, stdout=write_end, stderr=subprocess.PIPE, timeout=10)
        finally:
            os.close(write_end)
        self.assertEqual((done.returncode, done.stderr), (-signal.SIGPIPE, b""))

    def test_a_failed_write_is_no_success(self):
        with open(os.path.join(self.dir, "clientes.txt"), "wb") as f:
            f.write(encode(rec(0)))
        with open("/dev/full", "wb") as full:
            done = subprocess.run([VERIFICA], cwd=self.dir, stdout=full, stderr=subprocess.PIPE, timeout=10)
        self.assertEqual(done.returncode, 2)
        self.assertIn("verifica_clientes: saída padrão: erro de escrita", done.stderr.decode())

    def test_help(self):
        done = subprocess.run([VERIFICA, "--help"], capture_output=True, timeout=10)
        self.assertEqual(done.returncode, 0)
        self.assertTrue(done.stdout.decode().startswith("Uso: verifica_clientes [--] [ARQUIVO]\n"))


if __name__ == "__main__":
    unittest.main()
