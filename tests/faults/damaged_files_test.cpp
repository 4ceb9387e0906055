// Damaged registers and things that are no register at all under the name
// "clientes.txt": the program loads what can be loaded, never crashes or
// blocks, and never replaces what is not a regular file.
#include "fault_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace e2e;
using namespace faults;

// The report, a listing, then the end, through pipes.
constexpr std::string_view sessao = "5 4A 6  ";

// What a run must save from any file: every complete image, each text cut at
// its terminator or else at its last byte, in name order.
std::string salvo_de(std::string_view bytes) {
    const auto texto = [&](std::size_t inicio, std::size_t largura) {
        const std::string_view campo = bytes.substr(inicio, largura);
        const auto fim = campo.find('\0');
        return std::string(campo.substr(0, fim == std::string_view::npos ? largura - 1 : fim));
    };
    std::vector<oracle::Record> registros;
    for (std::size_t i = 0; i + 72 <= bytes.size(); i += 72) {
        oracle::Record r;
        std::memcpy(&r.codigo, bytes.data() + i, 4); // the tests run little-endian
        r.nome = texto(i + 4, 30);
        r.cpf = texto(i + 34, 15);
        std::memcpy(&r.renda, bytes.data() + i + 49, 8);
        r.dn = texto(i + 57, 11);
        registros.push_back(r);
    }
    return oracle::encode_all(oracle::insertion_order(registros));
}

struct arquivo_danificado {
    const char *nome;
    std::string bytes;
};

std::string imagem_sem_terminadores() {
    std::string img =
        oracle::encode({7, std::string(30, 'N'), std::string(15, '1'), 2.5, std::string(11, '9')});
    return img + oracle::encode({8, std::string(30, 'n'), "", 1, ""});
}

std::string codigos_repetidos_e_negativos() {
    std::string bytes;
    for (std::int32_t codigo : {5, 5, -7, 0, INT_MIN, INT_MAX, 5}) {
        bytes += oracle::encode(
            {codigo, "Cliente " + std::to_string(codigo % 3), "111.444.777-35", 10, "01/01/2000"});
    }
    return bytes;
}

std::string lixo_depois_dos_terminadores() {
    std::string img = oracle::encode({3, "Zeca", "123", -1.5, "x"});
    for (std::size_t i : {9, 40, 60, 68, 69, 70, 71}) {
        img[i] = '\xAB';
    }
    return img;
}

std::string cem_registros_e_um_byte() {
    return oracle::encode_all(clientes_de_exemplo(100, 11)) + "\x01";
}

class DamagedFile : public ::testing::TestWithParam<arquivo_danificado> {};

TEST_P(DamagedFile, LoadsWhatIsWholeAndSavesItInOrder) {
    const std::string &bytes = GetParam().bytes;
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), bytes);
    const PipedRun run = run_piped(dir.path(), sessao, {}, 10s);
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_EQ(run.output.find(sem_arquivo), std::string::npos);
    EXPECT_TRUE(run.output.ends_with(cadastrado));
    EXPECT_TRUE(mesmos_bytes(salvo_de(bytes), read_file(dir.file("clientes.txt"))));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFile,
    ::testing::Values(
        arquivo_danificado{"size_0", ""}, arquivo_danificado{"size_1", "A"},
        arquivo_danificado{"size_71", std::string(71, 'A')},
        arquivo_danificado{"size_73", oracle::encode({1, "Ana", "", 1, ""}) + "B"},
        arquivo_danificado{"size_72k_plus_1", cem_registros_e_um_byte()},
        arquivo_danificado{"all_FF", std::string(72 * 10, '\xFF')},
        arquivo_danificado{"all_zero", std::string(72 * 3, '\0')},
        arquivo_danificado{"unterminated_texts", imagem_sem_terminadores()},
        arquivo_danificado{"repeated_and_negative_codes", codigos_repetidos_e_negativos()},
        arquivo_danificado{"bytes_after_terminators", lixo_depois_dos_terminadores()}),
    [](const auto &info) { return std::string(info.param.nome); });

struct nao_arquivo {
    const char *nome;
    void (*cria)(const std::string &caminho);
    bool (*intacto)(const std::string &caminho);
};

bool eh_tipo(const std::string &caminho, mode_t tipo) {
    struct stat st {};
    return lstat(caminho.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == tipo;
}

bool liga_para_dev_null(const std::string &caminho) {
    char alvo[32] = {};
    return eh_tipo(caminho, S_IFLNK) && readlink(caminho.c_str(), alvo, sizeof alvo - 1) > 0 &&
           std::strcmp(alvo, "/dev/null") == 0;
}

class NotARegularFile : public ::testing::TestWithParam<nao_arquivo> {};

TEST_P(NotARegularFile, IsReportedNeverWaitedOnNeverReplaced) {
    ScratchDir dir;
    const std::string caminho = dir.file("clientes.txt");
    GetParam().cria(caminho);
    const PipedRun run = run_piped(dir.path(), std::string(" ") + std::string(sessao), {}, 5s);
    // It exists but cannot be read: the run ends after the message and its
    // key, before the menu.
    EXPECT_EQ(run.output, sem_arquivo);
    EXPECT_EQ(run.exit, exited(1));
    EXPECT_TRUE(GetParam().intacto(caminho));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
    for (const std::string &nome : list_dir("/dev")) {
        EXPECT_FALSE(nome.starts_with(".null.")) << "/dev/" << nome;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotARegularFile,
    ::testing::Values(nao_arquivo{"directory", [](const std::string &c) { mkdir(c.c_str(), 0700); },
                                  [](const std::string &c) { return eh_tipo(c, S_IFDIR); }},
                      nao_arquivo{"fifo", [](const std::string &c) { mkfifo(c.c_str(), 0600); },
                                  [](const std::string &c) { return eh_tipo(c, S_IFIFO); }},
                      nao_arquivo{"link_to_dev_null",
                                  [](const std::string &c) {
                                      [[maybe_unused]] int r = symlink("/dev/null", c.c_str());
                                  },
                                  liga_para_dev_null}),
    [](const auto &info) { return std::string(info.param.nome); });

} // namespace
