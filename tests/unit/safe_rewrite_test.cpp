// The replacement of a file: the errno its failures carry, its options for
// callers that are not the register, the in-place rewrite's reservation, the
// removal of leftovers, and the save's check that the file is still the one
// the load saw.
#include "client_file.h"
#include "client_list.h"
#include "safe_rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "cad_client_rewrite.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, ignored);
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }
    const fs::path &path() const { return path_; }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto &e : fs::directory_iterator(path_)) {
            found.push_back(e.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

  private:
    fs::path path_;
};

void write_bytes(const std::string &file, const std::string &bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string read_bytes(const std::string &file) {
    std::ostringstream bytes;
    bytes << std::ifstream(file, std::ios::binary).rdbuf();
    return bytes.str();
}

mode_t mode_of(const std::string &file) {
    struct stat st {};
    lstat(file.c_str(), &st);
    return st.st_mode & 07777;
}

// Runs `body` in a child that has dropped from root to the user nobody, and
// gives its exit status (-1 when it did not exit).
template <typename Body> int as_nobody(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(100);
        }
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A list of `n` clients, freed at the end.
struct client_list {
    explicit client_list(int n) {
        for (int i = n; i > 0; --i) {
            cli *record = novo_cliente();
            record->codigo = i;
            std::snprintf(record->nome, sizeof record->nome, "cliente %04d", i);
            insere_ordenado(head, record);
        }
    }
    ~client_list() { desaloca_tudo(head); }
    client_list(const client_list &) = delete;
    client_list &operator=(const client_list &) = delete;
    cli *head = nullptr;
};

// ---- Errors ------------------------------------------------------------

TEST(ReplacementRefused, CarriesTheErrnoThatCausedIt) {
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "a_directory").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir / "a_fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("loop_b", (dir / "loop_a").c_str()), 0);
    ASSERT_EQ(symlink("loop_a", (dir / "loop_b").c_str()), 0);
    const struct {
        const char *name;
        int error;
    } cases[] = {{"missing/clientes.txt", ENOENT},
                 {"a_directory", EISDIR},
                 {"a_fifo", EINVAL},
                 {"loop_a", ELOOP}};
    for (const auto &c : cases) {
        substituicao s;
        EXPECT_EQ(abre_substituicao((dir / c.name).c_str(), s), resultado_abertura::recusada)
            << c.name;
        EXPECT_EQ(s.erro, c.error) << c.name << ": " << std::strerror(s.erro);
        abandona_substituicao(s);
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a_directory", "a_fifo", "loop_a", "loop_b"}));
}

TEST(ReplacementOpened, HasNoErrorAndANewFileOfTheMarkedName) {
    ScratchDir dir;
    substituicao s;
    ASSERT_EQ(abre_substituicao((dir / "saida.csv").c_str(), s), resultado_abertura::aberta);
    EXPECT_EQ(s.erro, 0);
    const std::string name = fs::path(s.temporario).filename().string();
    EXPECT_EQ(name.size(), std::strlen(".saida.csv") + std::strlen(marca_temporario) + 6);
    EXPECT_TRUE(name.starts_with(std::string(".saida.csv") + marca_temporario)) << name;
    abandona_substituicao(s);
    EXPECT_TRUE(dir.names().empty());
}

// ---- Options -------------------------------------------------------------

TEST(ReplacementOptions, WithoutKeepingOwnerAndModeTheFileIs0600WhateverTheUmask) {
    for (const bool existed : {false, true}) {
        ScratchDir dir;
        const std::string file = dir / "saida.csv";
        if (existed) {
            write_bytes(file, "old");
            ASSERT_EQ(chmod(file.c_str(), 0664), 0);
        }
        const mode_t saved_mask = umask(0777);
        substituicao s;
        const bool ok = abre_substituicao(file.c_str(), s, {.mantem_dono_e_modo = false}) ==
                            resultado_abertura::aberta &&
                        escreve_substituicao(s, "new", 3) && conclui_substituicao(s);
        umask(saved_mask);
        ASSERT_TRUE(ok) << std::strerror(s.erro);
        EXPECT_EQ(read_bytes(file), "new");
        EXPECT_EQ(mode_of(file), 0600u) << "existed " << existed;
    }
}

TEST(ReplacementOptions, DirectoryRefusingNewFilesWithoutInPlaceFailsWithItsErrno) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to drop to the user nobody";
    }
    ScratchDir dir;
    const std::string file = dir / "saida.csv";
    write_bytes(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    const int status = as_nobody([&] {
        substituicao s;
        const auto r = abre_substituicao(file.c_str(), s, {.permite_no_lugar = false});
        abandona_substituicao(s);
        return r == resultado_abertura::recusada ? s.erro : 0;
    });
    EXPECT_EQ(status, EACCES);
    EXPECT_EQ(read_bytes(file), "old");
}

// ---- In place ------------------------------------------------------------

TEST(InPlace, NoByteIsWrittenBeforeTheSpaceIsReserved) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to drop to the user nobody";
    }
    ScratchDir dir;
    const std::string file = dir / "clientes.txt";
    write_bytes(file, "former content, longer than the new one");
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    // Each step's outcome is one bit of the status.
    const int status = as_nobody([&] {
        substituicao s;
        int bits = 0;
        if (abre_substituicao(file.c_str(), s) == resultado_abertura::aberta && no_lugar(s)) {
            bits |= 1;
        }
        if (!escreve_substituicao(s, "x", 1) && s.erro == ENOSPC && read_bytes(file)[0] == 'f') {
            bits |= 2;
        }
        s.erro = 0;
        if (reserva_substituicao(s, 3) && escreve_substituicao(s, "new", 3) &&
            conclui_substituicao(s)) {
            bits |= 4;
        }
        return bits;
    });
    EXPECT_EQ(status, 7);
    EXPECT_EQ(read_bytes(file), "new");
    EXPECT_EQ(mode_of(file), 0666u);
}

// ---- Leftovers -------------------------------------------------------------

TEST(Leftovers, OnlyOwnRegularFilesOfTheExactShapeAreRemoved) {
    ScratchDir dir;
    const std::string ours = std::string(".clientes.txt") + marca_temporario;
    const std::vector<std::string> removed = {ours + "a1B2c3", ours + "ZZZZZZ", ours + "000000"};
    std::vector<std::string> kept = {
        "clientes.txt",
        ".clientes.txt.a1B2c3",
        ".clientes.txt.backup",
        ours + "a1B2c",
        ours + "a1B2c3d",
        ours + "a1B2_3",
        ".outro" + std::string(marca_temporario) + "a1B2c3",
    };
    for (const std::string &name : removed) {
        write_bytes(dir / name, "x");
    }
    for (const std::string &name : kept) {
        write_bytes(dir / name, "x");
    }
    ASSERT_EQ(mkdir((dir / (ours + "dir001")).c_str(), 0700), 0);
    ASSERT_EQ(symlink("clientes.txt", (dir / (ours + "lnk001")).c_str()), 0);
    kept.push_back(ours + "dir001");
    kept.push_back(ours + "lnk001");
    if (geteuid() == 0) {
        write_bytes(dir / (ours + "nobody"), "x");
        ASSERT_EQ(lchown((dir / (ours + "nobody")).c_str(), 65534, 65534), 0);
        kept.push_back(ours + "nobody");
    }
    remove_sobras(dir.path().string(), "clientes.txt");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(dir.names(), kept);
}

// ---- What the load saw, and the save's check -------------------------------

TEST(LoadState, RecordsTheFileItRead) {
    ScratchDir dir;
    const std::string file = dir / "clientes.txt";
    write_bytes(file, std::string(100, 'a'));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    cli *list = nullptr;
    estado_carga load;
    ASSERT_EQ(le_clientes(file.c_str(), list, load), resultado_carga::carregado);
    desaloca_tudo(list);
    EXPECT_TRUE(load.existia);
    EXPECT_TRUE(load.lido_ate_o_fim);
    EXPECT_EQ(load.erro, 0);
    EXPECT_EQ(load.dispositivo, st.st_dev);
    EXPECT_EQ(load.inode, st.st_ino);
    EXPECT_EQ(load.tamanho, 100);
    EXPECT_EQ(load.modificacao.tv_nsec, st.st_mtim.tv_nsec);
    EXPECT_EQ(load.modificacao.tv_sec, st.st_mtim.tv_sec);
}

TEST(LoadState, TellsAMissingFileFromAnUnreadableOne) {
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "a_directory").c_str(), 0700), 0);
    const struct {
        const char *name;
        resultado_carga result;
        bool existed;
        int error;
    } cases[] = {{"missing", resultado_carga::sem_arquivo, false, ENOENT},
                 {"a_directory", resultado_carga::ilegivel, true, EISDIR}};
    for (const auto &c : cases) {
        cli *list = nullptr;
        estado_carga load;
        EXPECT_EQ(le_clientes((dir / c.name).c_str(), list, load), c.result) << c.name;
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(load.existia, c.existed) << c.name;
        EXPECT_EQ(load.erro, c.error) << c.name;
        EXPECT_FALSE(load.lido_ate_o_fim) << c.name;
    }
}

struct change_case {
    const char *name;
    bool exists_at_load;
    void (*change)(const std::string &file);
};

class SaveAfterChange : public ::testing::TestWithParam<change_case> {};

TEST_P(SaveAfterChange, IsRefusedAndLeavesTheFile) {
    const auto [name, exists_at_load, change] = GetParam();
    ScratchDir dir;
    const std::string file = dir / "clientes.txt";
    if (exists_at_load) {
        write_bytes(file, std::string(144, 'a'));
    }
    cli *loaded = nullptr;
    estado_carga load;
    le_clientes(file.c_str(), loaded, load);
    desaloca_tudo(loaded);
    change(file);
    const bool exists = fs::exists(file);
    const std::string theirs = exists ? read_bytes(file) : "";
    client_list list(2);
    EXPECT_EQ(grava_clientes(file.c_str(), list.head, load), resultado_gravacao::erro_gravacao);
    EXPECT_EQ(fs::exists(file), exists);
    if (exists) {
        EXPECT_EQ(read_bytes(file), theirs);
    }
    EXPECT_EQ(dir.names().size(), exists ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SaveAfterChange,
    ::testing::Values(
        change_case{"grown", true,
                    [](const std::string &f) { write_bytes(f, std::string(216, 'b')); }},
        change_case{"same_size_new_time", true,
                    [](const std::string &f) {
                        write_bytes(f, std::string(144, 'b'));
                        const timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
                        utimensat(AT_FDCWD, f.c_str(), times, 0);
                    }},
        change_case{"replaced_by_another_inode", true,
                    [](const std::string &f) {
                        const std::string other = f + ".other";
                        write_bytes(other, std::string(144, 'a'));
                        struct stat st {};
                        stat(f.c_str(), &st);
                        const timespec times[2] = {st.st_atim, st.st_mtim};
                        utimensat(AT_FDCWD, other.c_str(), times, 0);
                        rename(other.c_str(), f.c_str());
                    }},
        change_case{"removed", true, [](const std::string &f) { unlink(f.c_str()); }},
        change_case{"created", false, [](const std::string &f) { write_bytes(f, "theirs"); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SaveAfterLoad, ReplacesTheSameFileAndAFileStillAbsent) {
    for (const bool exists : {true, false}) {
        ScratchDir dir;
        const std::string file = dir / "clientes.txt";
        if (exists) {
            write_bytes(file, std::string(144, 'a'));
        }
        cli *loaded = nullptr;
        estado_carga load;
        le_clientes(file.c_str(), loaded, load);
        desaloca_tudo(loaded);
        client_list list(3);
        EXPECT_EQ(grava_clientes(file.c_str(), list.head, load), resultado_gravacao::gravado);
        EXPECT_EQ(read_bytes(file).size(), 3 * tamanho_imagem);
    }
}

} // namespace
