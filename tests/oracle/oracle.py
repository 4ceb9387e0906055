"""A plain account of the client file and of the list order, written apart
from the program's own code, for the Python tools, tests and checks.

The record image is 72 bytes, packed and little-endian:
    0 codigo (int32) | 4 nome[30] | 34 CPF[15] | 49 renda (binary64)
    | 57 dn[11] | 68 link slot (4 bytes, no meaning)
"""

from __future__ import annotations

import bisect
import dataclasses
import os
import struct

IMAGE_SIZE = 72
NOME_WIDTH = 30
CPF_WIDTH = 15
DN_WIDTH = 11

_LAYOUT = struct.Struct("<i30s15sd11s4s")
assert _LAYOUT.size == IMAGE_SIZE


@dataclasses.dataclass
class Record:
    codigo: int
    nome: bytes
    cpf: bytes
    renda: float
    dn: bytes


def _put_text(text: bytes, width: int) -> bytes:
    # A text longer than its field is cut to it; one exactly as wide is left
    # without terminator (how a damaged register is built on purpose).
    return bytes(text[:width]).ljust(width, b"\0")


def _get_text(field: bytes) -> bytes:
    # Up to the first zero byte; a field with none is cut at width-1, as the
    # program cuts it on loading.
    end = field.find(b"\0")
    return field[: len(field) - 1] if end < 0 else field[:end]


def encode(r: Record) -> bytes:
    """The 72-byte image: zeros after each text and in the link slot."""
    return _LAYOUT.pack(
        r.codigo,
        _put_text(r.nome, NOME_WIDTH),
        _put_text(r.cpf, CPF_WIDTH),
        r.renda,
        _put_text(r.dn, DN_WIDTH),
        b"\0" * 4,
    )


def decode(image: bytes) -> Record:
    """One image of at least 72 bytes; what follows byte 71 is ignored."""
    codigo, nome, cpf, renda, dn, _link = _LAYOUT.unpack_from(image)
    return Record(codigo, _get_text(nome), _get_text(cpf), renda, _get_text(dn))


def decode_file(data: bytes) -> list[Record]:
    """Every complete image in file order; a short tail is dropped."""
    whole = len(data) - len(data) % IMAGE_SIZE
    return [decode(data[at : at + IMAGE_SIZE]) for at in range(0, whole, IMAGE_SIZE)]


def encode_all(records) -> bytes:
    return b"".join(encode(r) for r in records)


def read_register(path) -> list[Record]:
    with open(path, "rb") as f:
        return decode_file(f.read())


def write_register(path, records) -> None:
    """Writes the register whole, replacing the file at `path`."""
    data = encode_all(records)
    with open(path, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())


def cpf_digits(nine: str) -> str:
    """The 11 digits of a valid CPF from its first nine: each check digit is
    11 minus the weighted sum modulo 11 (weights from 10, then 11, down to 2),
    0 when that remainder is below 2."""
    digits = [int(c) for c in nine]
    for n in (9, 10):
        total = sum(d * w for d, w in zip(digits, range(n + 1, 1, -1)))
        digits.append(0 if total % 11 < 2 else 11 - total % 11)
    return "".join(map(str, digits))


def name_key(nome: bytes) -> bytes:
    """The key of the list's order: the bytes up to the first zero, a-z as
    A-Z, compared as unsigned bytes (bytes compare so in Python)."""
    end = nome.find(b"\0")
    if end >= 0:
        nome = nome[:end]
    return bytes(c - 32 if 0x61 <= c <= 0x7A else c for c in nome)


def insertion_order(records) -> list[Record]:
    """The order repeated ordered insertion gives: by name, equal names in
    the order they were inserted (sorted() is stable)."""
    return sorted(records, key=lambda r: name_key(r.nome))


def update_order(records, changes, new=(), row_codes=()) -> list[Record]:
    """The list after an update from a sheet, `records` in list order: the
    fields of `changes` ({code: {field: value}}) written into their clients;
    each client whose name changed and each record of `new` taken out and
    inserted again, in the order their codes first appear in `row_codes`
    (the sheet's rows), after every record whose name compares equal or less;
    every other record keeps its place."""
    records = [dataclasses.replace(r, **changes.get(r.codigo, {})) for r in records]
    moving = {r.codigo: r for r in records if "nome" in changes.get(r.codigo, {})}
    moving.update({r.codigo: r for r in new})
    kept = [r for r in records if r.codigo not in moving]
    keys = [name_key(r.nome) for r in kept]
    for code in row_codes:
        if code in moving:
            rec = moving.pop(code)
            at = bisect.bisect_right(keys, name_key(rec.nome))
            kept.insert(at, rec)
            keys.insert(at, name_key(rec.nome))
    return kept
