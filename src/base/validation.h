// Tests of the texts typed at the CPF and date-of-birth prompts. Pure
// functions of the text: they print nothing and keep nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// 1 when the text is 11 or 14 characters holding exactly eleven digits whose
// last two are the modulus-11 check digits of the first nine, and the eleven
// digits are not all the same; 0 otherwise.
int valida_cpf(const char *cpfaux);

// True when the text reads as DD/MM/YYYY, a date of the Gregorian calendar
// from year 1 on. The two separators may be any character.
bool valida_data(const char *temp);

// 1 for a leap year of the Gregorian calendar, 0 otherwise.
std::int32_t ano_bissexto(std::int32_t ano);

// The decimal digits of a CPF text in order, whatever separators stand
// between them: two CPFs are the same person's when these are the same 11.
std::string digitos_cpf(std::string_view cpf);

// A CPF's eleven digits as one number, to compare CPFs in bulk; none for a
// text that does not hold exactly eleven.
std::optional<std::uint64_t> numero_do_cpf(std::string_view cpf);

// The CPF for a screen others can see: with exactly 11 digits,
// "***.444.777-**" (only the middle six shown); otherwise every digit
// becomes '*' and the other characters stay.
std::string mascara_cpf(std::string_view cpf);

// Room for a CPF written with its marks: "000.000.000-00", no terminator.
inline constexpr std::size_t tamanho_cpf_pontuado = 14;

// A CPF of exactly 11 digits and nothing else, written with its marks into
// `destino` (000.000.000-00), so that a spreadsheet keeps it as text with its
// leading zeros; false, `destino` untouched, for any other text.
bool pontua_cpf(std::string_view cpf, char (&destino)[tamanho_cpf_pontuado]);
