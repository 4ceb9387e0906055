// The argument reader the companion commands share, on a made-up command:
// what reaches the command, in which order, and what is written with which
// status for --help and for each kind of misuse.
#include "common/arguments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The identifiers appear as decimal digits in the expected `taken` strings, so their order
// matters: flag is 0, value 1, cpf 2 and picky 3. Reordering them breaks the case table below.
enum { flag, value, cpf, picky };

// Both rule sets share this table. Only `--cpf` accepts its value after an equals sign, and only
// it brings its own reasons for a missing value and for a repeat, so the other options show the
// general texts of the rules.
constexpr opcao options[] = {
    {.nome = "-f", .id = flag},
    {.nome = "--valor", .id = value, .com_valor = true},
    {.nome = "--cpf",
     .id = cpf,
     .com_valor = true,
     .valor_apos_igual = true,
     .sem_valor = "--cpf sem valor",
     .so_uma_vez = "--cpf de novo"},
    {.nome = "--exigente", .id = picky, .com_valor = true},
};

// Options and operands in any order, one operand at most, every reason given.
constexpr regras_de_argumentos anywhere = {
    .comando = "teste",
    .uso = "Uso: teste\n",
    .ajuda = "Ajuda de teste\n",
    .status_de_uso = 7,
    .status_ajuda_falhou = 9,
    .opcoes = options,
    .maximo_de_operandos = 1,
    .opcao_desconhecida = "opção desconhecida",
    .falta_valor = "falta o valor de",
    .operando_a_mais = "a mais",
};

// The first operand ends the options; no reasons: the usage text alone.
constexpr regras_de_argumentos operands_last = {
    .comando = "teste",
    .uso = "Uso: teste\n",
    .ajuda = "Ajuda de teste\n",
    .status_de_uso = 7,
    .opcoes = options,
    .operandos_por_ultimo = true,
    .maximo_de_operandos = 2,
    .opcao_desconhecida = "opção desconhecida",
    .mostra_opcao_desconhecida = false,
};

// What one reading leaves behind. An empty `status` means the command would go on; otherwise it is
// the exit status to end with.
struct outcome {
    std::optional<int> status;
    // "id " or "id=value " per option taken, then "[operand]" per operand
    // when the command goes on.
    std::string taken;
    std::string out;
    std::string err;
};

// What the file descriptor `fd` gets while `body` runs, caught in a file.
class captured {
  public:
    // The members are initialised in declaration order, so the original descriptor is duplicated
    // into `saved_` before `dup2` replaces it. The flush first sends text already buffered to its
    // old destination, keeping it out of the capture.
    explicit captured(int fd) : fd_(fd), file_(std::tmpfile()), saved_(dup(fd)) {
        std::fflush(nullptr);
        dup2(fileno(file_), fd_);
    }
    // Call it once per object: it closes both `saved_` and `file_`, and no destructor restores the
    // descriptor if it is left out. The flush has to come before the `dup2`, or text still
    // buffered would miss the file.
    std::string release() {
        std::fflush(nullptr);
        dup2(saved_, fd_);
        close(saved_);
        std::string text;
        // The redirected descriptor shares its file offset with `file_`, so after the writes the
        // position is at the end of the text.
        std::rewind(file_);
        // `c` is an int so that EOF stays distinct from every byte value.
        for (int c = 0; (c = std::fgetc(file_)) != EOF;) {
            text += static_cast<char>(c);
        }
        std::fclose(file_);
        return text;
    }

  private:
    int fd_;
    std::FILE *file_;
    int saved_;
};

// Takes `args` by value because the strings must be owned and writable here: the argument vector
// points into them, and so may the operands.
outcome read_arguments(const regras_de_argumentos &rules, std::vector<std::string> args) {
    // The command name goes in before any pointer is taken, since an insertion can move the
    // strings and leave earlier pointers dangling.
    args.insert(args.begin(), "teste");
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    outcome o;
    // Stands in for the command. It refuses just `--exigente ruim`, and returns before appending,
    // so a refused option leaves no trace in `taken`.
    const auto take = [&o](int id, const char *v) -> std::optional<erro_de_uso> {
        if (id == picky && std::string(v) == "ruim") {
            return erro_de_uso{"valor recusado", v};
        }
        // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on
        // "literal" + std::string&&.
        o.taken += std::to_string(id);
        // Null means the option takes no value, which differs from an empty one: `-f` records "0 "
        // while `--cpf=` records "2= ".
        if (v != nullptr) {
            o.taken += '=';
            o.taken += v;
        }
        o.taken += ' ';
        return std::nullopt;
    };
    std::vector<const char *> operands;
    // From here to the two releases, whatever is printed lands in the captures, so no test
    // assertion belongs in between.
    captured out(STDOUT_FILENO);
    captured err(STDERR_FILENO);
    o.status = le_argumentos(rules, static_cast<int>(argv.size()), argv.data(), take, operands);
    o.err = err.release();
    o.out = out.release();
    // Operands count only when the command goes on. With `a -f b` the reading ends in a misuse, so
    // the expected text is "0 " with no "[a]".
    for (const char *operand : operands) {
        if (!o.status) {
            o.taken += std::string("[") + operand + "]";
        }
    }
    return o;
}

// `rules` is a reference, bound here to the constant rule sets above, which outlive the cases.
// `err` defaults to empty for the readings that succeed.
struct reading_case {
    const char *label;
    const regras_de_argumentos &rules;
    std::vector<std::string> args;
    std::optional<int> status;
    std::string taken;
    std::string err = "";
};

// Each row gives one command line and its full result. Options taken before a misuse stay
// recorded: `--cpf=1 --cpf` leaves "2=1 " and then reports the repeat, not the missing value.
TEST(ArgumentReader, TakesOptionsAndOperandsInOrderOrTellsTheFirstMisuse) {
    const std::string usage = "Uso: teste\n";
    const reading_case cases[] = {
        {"nothing", anywhere, {}, std::nullopt, ""},
        {"a flag and an operand", anywhere, {"-f", "x"}, std::nullopt, "0 [x]"},
        {"an option after the operand", anywhere, {"x", "-f"}, std::nullopt, "0 [x]"},
        {"after the first operand, operands", operands_last, {"x", "-f"}, std::nullopt, "[x][-f]"},
        {"after --, operands", anywhere, {"--", "-f"}, std::nullopt, "[-f]"},
        {"a second -- is an operand", anywhere, {"--", "--"}, std::nullopt, "[--]"},
        {"- alone is an operand", anywhere, {"-"}, std::nullopt, "[-]"},
        {"--help after -- is an operand", anywhere, {"--", "--help"}, std::nullopt, "[--help]"},
        {"a value is the next argument, whatever it is",
         anywhere,
         {"--valor", "--help"},
         std::nullopt,
         "1=--help "},
        {"a value after =", anywhere, {"--cpf=1"}, std::nullopt, "2=1 "},
        {"an empty value after =", anywhere, {"--cpf="}, std::nullopt, "2= "},
        {"= only where the table allows it",
         anywhere,
         {"--valor=1"},
         7,
         "",
         "teste: opção desconhecida: --valor=1\n" + usage},
        {"a longer name is another option",
         anywhere,
         {"--cpfx"},
         7,
         "",
         "teste: opção desconhecida: --cpfx\n" + usage},
        {"an unknown option, not shown",
         operands_last,
         {"-x"},
         7,
         "",
         "teste: opção desconhecida\n" + usage},
        {"a missing value",
         anywhere,
         {"--valor"},
         7,
         "",
         "teste: falta o valor de: --valor\n" + usage},
        {"a missing value, the option's own reason",
         anywhere,
         {"--cpf"},
         7,
         "",
         "teste: --cpf sem valor\n" + usage},
        {"given again, before its missing value",
         anywhere,
         {"--cpf=1", "--cpf"},
         7,
         "2=1 ",
         "teste: --cpf de novo\n" + usage},
        {"one operand too many", anywhere, {"a", "-f", "b"}, 7, "0 ", "teste: a mais: b\n" + usage},
        {"one operand too many, no reason", operands_last, {"a", "b", "c"}, 7, "", usage},
        {"the command's own refusal",
         anywhere,
         {"--exigente", "ruim"},
         7,
         "",
         "teste: valor recusado: ruim\n" + usage},
        {"the first misuse wins over a later --help",
         anywhere,
         {"-x", "--help"},
         7,
         "",
         "teste: opção desconhecida: -x\n" + usage},
    };
    for (const reading_case &c : cases) {
        SCOPED_TRACE(c.label);
        const outcome o = read_arguments(c.rules, c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err, c.err);
        // Standard output stays empty even for a misuse, whose reason and usage text belong on
        // standard error.
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.taken, c.taken);
    }
}

// In the first row the unknown `-x` comes after `--help` and is never reported; in the second, an
// option and an operand before `--help` do not prevent it.
TEST(ArgumentReader, HelpGoesToStandardOutputAndEndsTheReading) {
    const std::vector<std::string> helps[] = {{"--help", "-x"}, {"-f", "x", "--help"}};
    for (const auto &args : helps) {
        const outcome o = read_arguments(anywhere, args);
        EXPECT_EQ(o.status, status_ok);
        EXPECT_EQ(o.out, "Ajuda de teste\n");
        EXPECT_EQ(o.err, "");
    }
}

// Redirects by hand instead of using `captured`, because here the write itself has to fail: on
// Linux, writing to /dev/full gives ENOSPC.
TEST(ArgumentReader, HelpThatCannotBeWrittenEndsWithTheCommandsStatus) {
    std::vector<std::string> args = {"teste", "--help"};
    char *argv[] = {args[0].data(), args[1].data()};
    std::vector<const char *> operands;
    // Text still buffered would otherwise be flushed to the full device and lost.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    // Checked before the redirection, so that a failure here returns with standard output still in
    // place.
    ASSERT_GE(full, 0);
    dup2(full, STDOUT_FILENO);
    const auto status = le_argumentos(
        anywhere, 2, argv, [](int, const char *) { return std::optional<erro_de_uso>{}; },
        operands);
    // The failed write leaves the stream's error flag set, and restoring the descriptor does not
    // clear it; later checks of stdout would see it.
    std::clearerr(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(full);
    // The 9 is `status_ajuda_falhou` of the rules. It is compared after standard output is
    // restored, so a failure message can be seen.
    EXPECT_EQ(status, 9);
}

// Every line is written whole after the command's name, whatever its length:
// around and past the buffer that gathers it, as short ones are.
TEST(CommandMessage, IsTheNameTheTextAndANewlineAtAnyLength) {
    for (const std::size_t length : {0, 1, 8176, 8177, 8178, 8179, 8180, 20000}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'x');
        captured err(STDERR_FILENO);
        avisa(anywhere, "%s: %zu", text.c_str(), length);
        EXPECT_EQ(err.release(), "teste: " + text + ": " + std::to_string(length) + "\n");
    }
}

} // namespace
