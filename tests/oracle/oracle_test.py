"""The Python oracle agrees with images written out by hand."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oracle  # noqa: E402


class OracleTest(unittest.TestCase):
    def test_encodes_the_packed_little_endian_image(self):
        image = oracle.encode(oracle.Record(-2, b"Ana", b"1", 1.0, b"d"))
        expected = (b"\xfe\xff\xff\xff" + b"Ana" + bytes(27) + b"1" + bytes(14)
                    + bytes(6) + b"\xf0\x3f" + b"d" + bytes(10) + bytes(4))
        self.assertEqual(image, expected)

    def test_decode_ignores_padding_and_link_and_cuts_unterminated_texts(self):
        image = bytearray(oracle.encode(oracle.Record(1, b"N" * 30, b"C" * 15, 0.5, b"x")))
        image[57 + 2] = 0x41  # after the terminator of dn
        image[68:72] = b"\xff" * 4
        r = oracle.decode(bytes(image))
        self.assertEqual((r.nome, r.cpf, r.dn), (b"N" * 29, b"C" * 14, b"x"))

    def test_register_round_trip_drops_a_short_tail(self):
        records = [oracle.Record(1, b"b", b"", 1.0, b""), oracle.Record(2, b"a", b"", 2.0, b"")]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "clientes.txt")
            oracle.write_register(path, records)
            with open(path, "ab") as f:
                f.write(b"x" * 71)
            self.assertEqual(oracle.read_register(path), records)

    def test_insertion_order_is_stable_by_name_as_unsigned_bytes(self):
        names = [b"ana", b"\xc9lio", b"Bob", b"ANA", b"[x", b"Zed"]
        records = [oracle.Record(i, n, b"", 0.0, b"") for i, n in enumerate(names)]
        order = [r.codigo for r in oracle.insertion_order(records)]
        self.assertEqual(order, [0, 3, 2, 5, 4, 1])


if __name__ == "__main__":
    unittest.main()
