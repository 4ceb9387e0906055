"""busca_clientes on a small register built with the test oracle: searches
with accents and case, by CPF, the report's line form, list order, counts
and exit statuses.

Environment: BUSCA_CLIENTES (the binary).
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

BUSCA = os.environ["BUSCA_CLIENTES"]


def rec(codigo, nome, cpf=b"111.444.777-35", renda=1500.5, dn=b"15/03/1980"):
    return Record(codigo, nome if isinstance(nome, bytes) else nome.encode(), cpf, renda, dn)


# In file order; the list order is by name, a-z taken as A-Z.
REGISTER = [
    rec(3, "José Ângelo Conceição", b"529.982.247-25", 3200.0, b"01/01/1970"),
    rec(1, "Érica Antunes", b"12345678909", 2500.25, b"29/02/2000"),
    rec(2, "ana souza", b"111.444.777-35"),
    rec(4, "Ígor Úrsula", b"987.654.321-00", 1e7, b"31/12/1999"),
    rec(5, "Straße Øster", b"39053344705", 800.0, b"10/10/2010"),
    rec(6, b"Jo\xe3o Latino", b"111 444 777 35", 900.0, b"02/02/2002"),
    rec(7, "ANA SOUZA", b"11144477735", 100.0, b"03/03/2003"),
]


def names(stdout):
    # The name of each line, the report's second field.
    return [line.split(b", ")[1] for line in stdout.splitlines()[:-1]]


class Search(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="busca_")
        self.addCleanup(shutil.rmtree, self.dir)
        self.write(encode_all(REGISTER))

    def write(self, data):
        with open(os.path.join(self.dir, "clientes.txt"), "wb") as f:
            f.write(data)

    def busca(self, *args):
        return subprocess.run([BUSCA, *args], cwd=self.dir, capture_output=True, timeout=30)

    def test_by_name_without_case_or_accents(self):
        cases = [
            ("erica", ["Érica Antunes"]),
            ("CONCEICAO", ["José Ângelo Conceição"]),
            ("ÉRICA", ["Érica Antunes"]),
            ("igor", ["Ígor Úrsula"]),
            ("ursula", ["Ígor Úrsula"]),
            ("jose angelo", ["José Ângelo Conceição"]),
            ("Ana Souza", ["ana souza", "ANA SOUZA"]),  # equal names in file order
            # By bytes an accented first letter sorts after the ASCII ones.
            ("an", ["ana souza", "ANA SOUZA", "José Ângelo Conceição", "Érica Antunes"]),
            ("straße", ["Straße Øster"]),
            ("ØSTER", ["Straße Øster"]),
            ("strasse", []),
            ("oster", []),
            ("joao", []),  # a Latin-1 byte is not the UTF-8 ã
            ("-", []),  # a lone dash is a text
            ("Souza ", []),
        ]
        for text, expected in cases:
            with self.subTest(text):
                done = self.busca(text)
                self.assertEqual(names(done.stdout), [n.encode() for n in expected])
                self.assertEqual(done.returncode, 0 if expected else 1)
                self.assertEqual(done.stderr, b"")

    def test_every_fold_the_manual_page_lists(self):
        # Each letter, its capital and its base letter find one another; the
        # letters with no base letter only their own capital.
        cases = [
            ("áàâãäå", "aaaaaa", True), ("ÁÀÂÃÄÅ", "aaaaaa", True), ("aaaaaa", "ÁÀÂÃÄÅ", True),
            ("ç", "c", True), ("Ç", "c", True), ("ñ", "n", True), ("Ñ", "N", True),
            ("ý ÿ", "y y", True), ("Ý Ÿ", "y y", True), ("Yvonne", "ŸVONNE", True),
            ("ÿ", "Ÿ", True), ("Ÿ", "ÿ", True), ("ý", "Ý", True),
            ("Æ Ø Ð Þ", "æ ø ð þ", True), ("æ ø ð þ", "Æ Ø Ð Þ", True),
            ("ß", "ss", False), ("ø", "o", False), ("æ", "ae", False), ("ð", "d", False),
            ("þ", "p", False), ("×", "x", False), ("÷", "÷", True), ("×", "×", True),
        ]
        for name, text, found in cases:
            with self.subTest(name=name, text=text):
                self.write(encode(rec(1, name)))
                done = self.busca(text)
                self.assertEqual(names(done.stdout), [name.encode()] if found else [])

    def test_bytes_that_are_not_utf8_match_themselves(self):
        done = self.busca(os.fsdecode(b"jo\xe3o"))
        self.assertEqual(names(done.stdout), [b"Jo\xe3o Latino"])

    def test_line_form_and_count(self):
        cases = [
            (["erica"], b" 1, \xc3\x89rica Antunes, 12345678909, 2500.25, 29/02/2000\n1 cliente encontrado\n"),
            (["igor"], b" 4, \xc3\x8dgor \xc3\x9arsula, 987.654.321-00, 1e+07, 31/12/1999\n1 cliente encontrado\n"),
            (["zz"], b"Nenhum cliente encontrado\n"),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(self.busca(*args).stdout, expected)
        self.assertTrue(self.busca("a").stdout.endswith(b"\n7 clientes encontrados\n"))

    def test_by_cpf_whatever_the_separators(self):
        same = [b"ana souza", b"ANA SOUZA", b"Jo\xe3o Latino"]
        cases = [
            ("111.444.777-35", same),
            ("11144477735", same),
            ("111 444 777/35", same),
            ("529.982.247-25", [b"Jos\xc3\xa9 \xc3\x82ngelo Concei\xc3\xa7\xc3\xa3o"]),
            ("000.000.000-00", []),
        ]
        for cpf, expected in cases:
            with self.subTest(cpf):
                for args in (["--cpf", cpf], ["--cpf=" + cpf]):
                    done = self.busca(*args)
                    self.assertEqual(names(done.stdout), expected)
                    self.assertEqual(done.returncode, 0 if expected else 1)

    def test_masked_cpf(self):
        for args in (["--mascara-cpf", "igor"], ["--mascara-cpf", "--cpf", "98765432100"]):
            with self.subTest(args=args):
                self.assertEqual(
                    self.busca(*args).stdout,
                    b" 4, \xc3\x8dgor \xc3\x9arsula, ***.654.321-**, 1e+07, 31/12/1999\n1 cliente encontrado\n",
                )
        self.write(encode(rec(9, "Rui", b"12-34")))
        self.assertEqual(self.busca("--mascara-cpf", "rui").stdout.splitlines()[0], b" 9, Rui, **-**, 1500.5, 15/03/1980")

    def test_stored_controls_are_written_escaped(self):
        # Controls and stray bytes 0x80-0x9F as \xHH, on a pipe as on a
        # terminal; letters (second bytes 0x80-0x9F too) and Latin-1 as they are.
        self.write(encode_all([
            rec(1, b"A\x1b]0;x\x07Titulo"),
            rec(2, b"A\x1b[2JLimpa", b"111\x1b444\x9b777\x0735", 20.0, b"15\x9b03\x1b1980"),
            rec(3, b"A\xc2\x9b31mC1"),
            rec(4, b"A\x9b2JSolto", b"12\x1b34"),
            rec(5, b"Ad\xe3o Latino"),
            rec(6, "ANTÔNIO ÉDSON", "111É444Ç777".encode(), 60.0, "1É1Ç2000".encode()),
        ]))
        cases = [
            (["a"], b" 2, A\\x1B[2JLimpa, 111\\x1B444\\x9B777\\x0735, 20, 15\\x9B03\\x1B1980\n"
                    b" 1, A\\x1B]0;x\\x07Titulo, 111.444.777-35, 1500.5, 15/03/1980\n"
                    b" 5, Ad\xe3o Latino, 111.444.777-35, 1500.5, 15/03/1980\n"
                    + " 6, ANTÔNIO ÉDSON, 111É444Ç777, 60, 1É1Ç2000\n".encode()
                    + b" 4, A\\x9B2JSolto, 12\\x1B34, 1500.5, 15/03/1980\n"
                    b" 3, A\\xC2\\x9B31mC1, 111.444.777-35, 1500.5, 15/03/1980\n"
                    b"6 clientes encontrados\n"),
            (["--mascara-cpf", "solto"], b" 4, A\\x9B2JSolto, **\\x1B**, 1500.5, 15/03/1980\n"
                                         b"1 cliente encontrado\n"),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(self.busca(*args).stdout, expected)

    def test_characters_that_reorder_a_line_are_written_escaped(self):
        # U+202E would show the rest of the line backwards, U+200B and U+FEFF
        # hide between letters, U+2066 and U+061C open an isolate or mark a
        # direction: each byte as \xHH. U+2019 and U+2010 are letters.
        self.write(encode_all([
            rec(1, "Ana \u202e53-777.444.111".encode()),
            rec(2, "Ana\u200bSouza".encode(), "\u206611144477735".encode(), 20.0,
                "3/3\u061c2003".encode()),
            rec(3, "A\ufeffBia Zanetti".encode()),
            rec(4, "Ab D\u2019Élia\u2010".encode()),
        ]))
        cases = [
            (["a"], " 4, Ab D\u2019Élia\u2010, 111.444.777-35, 1500.5, 15/03/1980\n".encode()
                    + b" 1, Ana \\xE2\\x80\\xAE53-777.444.111, 111.444.777-35, 1500.5, 15/03/1980\n"
                    b" 2, Ana\\xE2\\x80\\x8BSouza, \\xE2\\x81\\xA611144477735, 20, 3/3\\xD8\\x9C2003\n"
                    b" 3, A\\xEF\\xBB\\xBFBia Zanetti, 111.444.777-35, 1500.5, 15/03/1980\n"
                    b"4 clientes encontrados\n"),
            (["--mascara-cpf", "souza"],
             b" 2, Ana\\xE2\\x80\\x8BSouza, ***.444.777-**, 20, 3/3\\xD8\\x9C2003\n"
             b"1 cliente encontrado\n"),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(self.busca(*args).stdout, expected)

    def test_a_text_after_double_dash_may_start_with_a_dash(self):
        self.write(encode(rec(9, "-Rui-")))
        for args in (["--", "-rui"], ["--mascara-cpf", "--", "-RUI-"]):
            with self.subTest(args=args):
                self.assertEqual(names(self.busca(*args).stdout), [b"-Rui-"])

    def test_a_cut_name_is_searched_as_the_program_shows_it(self):
        image = bytearray(encode(rec(9, "")))
        image[4:34] = b"Maria da Silva Pereira Santos!"  # 30 bytes, no terminator
        self.write(bytes(image))
        self.assertEqual(names(self.busca("santos").stdout), [b"Maria da Silva Pereira Santos"])
        self.assertEqual(self.busca("santos!").returncode, 1)

    def test_misuse_exits_2(self):
        cases = [
            [],
            [""],
            ["a", "b"],
            ["-x"],
            ["--cpf"],
            ["--cpf", "123"],
            ["--cpf", "1114447773"],
            ["--cpf", "111444777350"],
            ["--cpf", "111a444b777c35"],
            ["--cpf", "11144477735", "ana"],
            ["--cpf", "11144477735", "--cpf", "11144477735"],
        ]
        for args in cases:
            with self.subTest(args=args):
                done = self.busca(*args)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, b"")
                self.assertIn("Uso: busca_clientes", done.stderr.decode())

    def test_a_register_it_cannot_read_exits_2(self):
        os.remove(os.path.join(self.dir, "clientes.txt"))
        cases = [("missing", None, "não foi possível ler: arquivo inexistente")]
        cases.append(("directory", os.mkdir, "é um diretório"))
        cases.append(("FIFO", os.mkfifo, "não é um arquivo comum"))
        if os.geteuid() != 0:
            def unreadable(p):
                with open(p, "wb") as f:
                    f.write(encode(REGISTER[0]))
                os.chmod(p, 0)
            cases.append(("unreadable", unreadable, "não foi possível ler: permissão negada"))
        path = os.path.join(self.dir, "clientes.txt")
        for label, make, reason in cases:
            with self.subTest(label):
                if make:
                    make(path)
                done = self.busca("ana")
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, b"")
                self.assertEqual(done.stderr.decode(), "busca_clientes: clientes.txt: " + reason + "\n")
                if os.path.isdir(path):
                    os.rmdir(path)
                elif os.path.lexists(path):
                    os.remove(path)

    def test_an_empty_register_finds_nothing(self):
        self.write(b"")
        done = self.busca("ana")
        self.assertEqual((done.returncode, done.stdout), (1, b"Nenhum cliente encontrado\n"))

    def test_a_closed_pipe_ends_it_by_sigpipe(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            done = subprocess.run([BUSCA, "ana"], cwd=self.dir, stdout=write_end, stderr=subprocess.PIPE, timeout=10)
        finally:
            os.close(write_end)
        self.assertEqual((done.returncode, done.stderr), (-signal.SIGPIPE, b""))

    def test_a_failed_write_is_no_success(self):
        with open("/dev/full", "wb") as full:
            done = subprocess.run([BUSCA, "ana"], cwd=self.dir, stdout=full, stderr=subprocess.PIPE, timeout=10)
        self.assertEqual(done.returncode, 2)
        self.assertIn("busca_clientes: saída padrão: erro de escrita", done.stderr.decode())

    def test_help(self):
        done = self.busca("--help")
        self.assertEqual(done.returncode, 0)
        self.assertTrue(done.stdout.decode().startswith("Uso: busca_clientes"))


if __name__ == "__main__":
    unittest.main()
