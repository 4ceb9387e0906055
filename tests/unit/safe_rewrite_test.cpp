// The replacement of a file: the errno its failures carry, its options for
// callers that are not the register, the in-place rewrite's reservation, the
// removal of leftovers, and the save's check that the file is still the one
// the load saw.
#include "disk/safe_rewrite.h"
#include "register/client_file.h"
#include "register/client_list.h"
#include "unit_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- Errors ------------------------------------------------------------

TEST(ReplacementRefused, CarriesTheErrnoThatCausedIt) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "a_directory").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir / "a_fifo").c_str(), 0600), 0);
    // Each link names the other, so resolving either one never reaches a file. The targets are
    // relative and resolve inside the scratch directory.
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
        // Abandoning is done after a refused opening too, so it has to cope with a replacement
        // that never got a file.
        abandona_substituicao(s);
    }
    // A refusal leaves no temporary file behind and does not create the missing directory.
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"a_directory", "a_fifo", "loop_a", "loop_b"}));
}

TEST(ReplacementOpened, HasNoErrorAndANewFileOfTheMarkedName) {
    TempDir dir;
    substituicao s;
    ASSERT_EQ(abre_substituicao((dir / "saida.csv").c_str(), s), resultado_abertura::aberta);
    EXPECT_EQ(s.erro, 0);
    const std::string name = fs::path(s.temporario).filename().string();
    // The temporary name is a dot, the target's name, the marker and six more characters.
    // remove_sobras looks for this same shape, so a change to one needs the same change in the
    // other.
    EXPECT_EQ(name.size(), std::strlen(".saida.csv") + std::strlen(marca_temporario) + 6);
    EXPECT_TRUE(name.starts_with(std::string(".saida.csv") + marca_temporario)) << name;
    abandona_substituicao(s);
    // Abandoning removes the temporary file, and the target was never created.
    EXPECT_TRUE(dir.entries().empty());
}

// A replacement abandoned, or never opened, cannot be concluded; and on the
// rename path the reservation only checks.
TEST(ReplacementMisused, ConcludingWithoutAFileFailsWithEBADF) {
    TempDir dir;
    substituicao s;
    ASSERT_EQ(abre_substituicao((dir / "saida.csv").c_str(), s), resultado_abertura::aberta);
    // Reserving 1 MiB succeeds here although nothing of that size is ever written.
    EXPECT_TRUE(reserva_substituicao(s, 1 << 20));
    abandona_substituicao(s);
    EXPECT_FALSE(conclui_substituicao(s));
    EXPECT_EQ(s.erro, EBADF);
    EXPECT_TRUE(dir.entries().empty());
}

// A bare name gives "." and a file in the root gives "/", so the directory part is never empty and
// can be opened as it is.
TEST(PathParts, DirectoryAndName) {
    const struct {
        const char *path, *directory, *name;
    } cases[] = {{"clientes.txt", ".", "clientes.txt"},
                 {"/clientes.txt", "/", "clientes.txt"},
                 {"dados/clientes.txt", "dados", "clientes.txt"},
                 {"/a/b/c", "/a/b", "c"}};
    for (const auto &c : cases) {
        EXPECT_EQ(diretorio_de(c.path), c.directory) << c.path;
        EXPECT_EQ(nome_de(c.path), c.name) << c.path;
    }
}

// ---- Options -------------------------------------------------------------

TEST(ReplacementOptions, ModeOfTheNewFileWhateverTheUmask) {
    // An existing file's mode is taken over only when the option asks for it. In the other three
    // rows the new file is private to its owner, even where it replaces a file of mode 0664.
    const struct {
        bool keep_owner_and_mode;
        bool existed; // as 0664
        mode_t mode;
    } cases[] = {
        {false, false, 0600}, {false, true, 0600}, {true, false, 0600}, {true, true, 0664}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "keep " << c.keep_owner_and_mode << ", existed " << c.existed);
        TempDir dir;
        const std::string file = dir / "saida.csv";
        if (c.existed) {
            write_bytes(file, "old");
            // The mode is set by chmod because the one given at creation depends on the umask the
            // tests run under.
            ASSERT_EQ(chmod(file.c_str(), 0664), 0);
        }
        // This mask would turn a requested 0600, and 0664 as well, into 0400. The expected modes
        // can come out only if the mode is set apart from the file's creation.
        const mode_t saved_mask = umask(0277);
        substituicao s;
        // The chain stops at the first step that fails, so the errno printed below belongs to that
        // step.
        const bool ok =
            abre_substituicao(file.c_str(), s, {.mantem_dono_e_modo = c.keep_owner_and_mode}) ==
                resultado_abertura::aberta &&
            escreve_substituicao(s, "new", 3) && conclui_substituicao(s);
        // The umask belongs to the whole process. It is put back before the assertion, which
        // returns from the test on failure and would leave the mask on for later tests.
        umask(saved_mask);
        ASSERT_TRUE(ok) << std::strerror(s.erro);
        EXPECT_EQ(read_bytes(file), "new");
        EXPECT_EQ(mode_of(file), c.mode);
    }
}

// A file anyone may write, in a directory that refuses new files to all but
// root: what the user nobody sees of it.
class ReadOnlyDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        // Root is not bound by permission bits, and only root can become another user, so without
        // it the tests are skipped.
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to drop to the user nobody";
        }
        write_bytes(file, "former content, longer than the new one");
        ASSERT_EQ(chmod(file.c_str(), 0666), 0);
        // With no write permission on the directory, no temporary file can be created beside the
        // target, while the target itself stays writable by its 0666.
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    }
    // Declared before `file`, which is built from it: members are initialised in the order of
    // declaration.
    TempDir dir;
    const std::string file = dir / "clientes.txt";
};

TEST_F(ReadOnlyDirectory, WithoutInPlaceTheReplacementFailsWithItsErrno) {
    // A failed expectation inside the child would not reach the parent's test result, so the child
    // reports through its exit status. An errno such as EACCES fits in the status's eight bits.
    const int status = in_child_process(
        [&] {
            substituicao s;
            const auto r = abre_substituicao(file.c_str(), s, {.permite_no_lugar = false});
            abandona_substituicao(s);
            // An opening that is not refused gives 0, which cannot be mistaken for the expected
            // errno.
            return r == resultado_abertura::recusada ? s.erro : 0;
        },
        true);
    EXPECT_EQ(status, EACCES);
    EXPECT_EQ(read_bytes(file), "former content, longer than the new one");
}

TEST_F(ReadOnlyDirectory, InPlaceNoByteIsWrittenBeforeTheSpaceIsReserved) {
    // Each step's outcome is one bit of the status.
    const int status = in_child_process(
        [&] {
            substituicao s;
            int bits = 0;
            // Bit 1: the opening succeeds by falling back to writing in place.
            if (abre_substituicao(file.c_str(), s) == resultado_abertura::aberta && no_lugar(s)) {
                bits |= 1;
            }
            // Bit 2: a write before the reservation fails with EINVAL, and the file still begins
            // with the 'f' of "former". Writing in place destroys the old content, so it must not
            // start before the room for the new one is certain.
            if (!escreve_substituicao(s, "x", 1) && s.erro == EINVAL &&
                read_bytes(file)[0] == 'f') {
                bits |= 2;
            }
            // Clears the error the refused write left, so that the steps below start without it.
            s.erro = 0;
            // Bit 4: the same replacement still works after the refused write, once the 3 bytes
            // are reserved.
            if (reserva_substituicao(s, 3) && escreve_substituicao(s, "new", 3) &&
                conclui_substituicao(s)) {
                bits |= 4;
            }
            return bits;
        },
        true);
    // 1 + 2 + 4: all three steps went as expected. A missing bit tells which one did not.
    EXPECT_EQ(status, 7);
    // The old content was longer, so this also shows that its tail was cut off.
    EXPECT_EQ(read_bytes(file), "new");
    EXPECT_EQ(mode_of(file), 0666u);
}

// ---- Leftovers -------------------------------------------------------------

TEST(Leftovers, OnlyOwnRegularFilesOfTheExactShapeAreRemoved) {
    TempDir dir;
    const std::string ours = std::string(".clientes.txt") + marca_temporario;
    const std::vector<std::string> removed = {ours + "a1B2c3", ours + "ZZZZZZ", ours + "000000"};
    // Each of these breaks one part of the shape: no marker, five or seven characters at the end,
    // a character that is neither letter nor digit, or another file's name. ".clientes.txt.backup"
    // ends in six letters too, so the marker is what keeps it from being removed.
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
    // From here on the names have the right shape, six final characters included, so the kind of
    // entry or its owner has to save them.
    ASSERT_EQ(mkdir((dir / (ours + "dir001")).c_str(), 0700), 0);
    // The link points to a regular file, so a check that followed links would take it for one.
    ASSERT_EQ(symlink("clientes.txt", (dir / (ours + "lnk001")).c_str()), 0);
    kept.push_back(ours + "dir001");
    kept.push_back(ours + "lnk001");
    // Giving a file to another user takes root; without it this case is left out.
    if (geteuid() == 0) {
        write_bytes(dir / (ours + "nobody"), "x");
        ASSERT_EQ(lchown((dir / (ours + "nobody")).c_str(), 65534, 65534), 0);
        kept.push_back(ours + "nobody");
    }
    remove_sobras(dir.path().string(), "clientes.txt");
    // Comparing the whole set catches both a leftover that stayed and a file that should not have
    // gone.
    EXPECT_EQ(dir.entries(), std::set<std::string>(kept.begin(), kept.end()));
}

// ---- What the load saw, and the save's check -------------------------------

TEST(LoadState, RecordsTheFileItRead) {
    TempDir dir;
    const std::string file = dir / "clientes.txt";
    // 100 bytes are not a whole number of 72-byte images. The load still succeeds, and `lidos`
    // below counts every byte read, the incomplete end included.
    write_bytes(file, std::string(100, 'a'));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    cli *list = nullptr;
    estado_carga load;
    ASSERT_EQ(le_clientes(file.c_str(), list, load), resultado_carga::carregado);
    // The test compares the recorded state alone, so the list is freed at once.
    desaloca_tudo(list);
    EXPECT_TRUE(load.existia);
    EXPECT_TRUE(load.lido_ate_o_fim);
    EXPECT_EQ(load.erro, 0);
    EXPECT_EQ(load.dispositivo, st.st_dev);
    EXPECT_EQ(load.inode, st.st_ino);
    EXPECT_EQ(load.tamanho, 100);
    EXPECT_EQ(load.modificacao.tv_nsec, st.st_mtim.tv_nsec);
    EXPECT_EQ(load.modificacao.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(load.mudanca.tv_nsec, st.st_ctim.tv_nsec);
    EXPECT_EQ(load.mudanca.tv_sec, st.st_ctim.tv_sec);
    EXPECT_EQ(load.lidos, 100);
    // Written a moment ago: its times cannot vouch for its content.
    EXPECT_TRUE(load.recente);
}

// A load is recent when the clock stands within two ticks of the file
// system's clock and the time's own granularity of the change time: a change
// after the load might then carry the same time.
TEST(LoadState, RecentWithinTwoTicksAndTheGranularityOfTheChangeTime) {
    timespec res{};
    ASSERT_EQ(clock_getres(CLOCK_REALTIME_COARSE, &res), 0);
    const std::int64_t tick = res.tv_sec * 1000000000LL + res.tv_nsec;
    constexpr std::int64_t second = 1000000000;
    const struct {
        const char *name;
        long change_ns;           // of second 100
        std::int64_t clock_after; // the clock at the load, after the change
        bool recent;
    } cases[] = {
        {"same_instant", 123456789, 0, true},
        {"two_ticks_after", 123456789, 2 * tick, true},
        {"just_past_two_ticks", 123456789, 2 * tick + 2, false},
        {"tenth_second_granularity", 500000000, 2 * tick + second / 10, true},
        {"past_a_tenth_second_granularity", 500000000, 2 * tick + second / 10 + 1, false},
        {"whole_second_within_the_margin", 0, 3 * second, true},
        {"whole_second_past_the_margin", 0, 3 * second + 1, false},
        {"clock_behind_the_change", 123456789, -second, true},
    };
    for (const auto &c : cases) {
        const timespec change{100, c.change_ns};
        const std::int64_t clock = 100 * second + c.change_ns + c.clock_after;
        const timespec now{static_cast<time_t>(clock / second), static_cast<long>(clock % second)};
        EXPECT_EQ(mudanca_recente(change, now), c.recent) << c.name;
    }
}

// The load the program makes some time after the register was written (a
// benchmark's copy, an import run before it) trusts the file's times.
TEST(LoadState, NotRecentATenthOfASecondAfterTheLastChange) {
    TempDir dir;
    const std::string file = dir / "clientes.txt";
    write_bytes(file, std::string(72, 'a'));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    if (st.st_ctim.tv_nsec % 10000000 == 0) {
        GTEST_SKIP() << "the file system keeps no finer times than a hundredth of a second";
    }
    usleep(100000);
    cli *list = nullptr;
    estado_carga load;
    ASSERT_EQ(le_clientes(file.c_str(), list, load), resultado_carga::carregado);
    desaloca_tudo(list);
    EXPECT_FALSE(load.recente);
}

TEST(LoadState, TellsAMissingFileFromAnUnreadableOne) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "a_directory").c_str(), 0700), 0);
    // Both give a null list and an error, so `existia` and the result are what separate a first
    // run from a file that is there but cannot be read.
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

// What loading `file` saw, after writing two images there when `exists`.
estado_carga loaded_state(const std::string &file, bool exists) {
    if (exists) {
        write_bytes(file, std::string(2 * tamanho_imagem, 'a'));
    }
    cli *loaded = nullptr;
    estado_carga load;
    // The result is not checked: with `exists` false, finding no file is the expected outcome.
    le_clientes(file.c_str(), loaded, load);
    desaloca_tudo(loaded);
    return load;
}

struct change_case {
    const char *name;
    // Whether loaded_state writes the file before loading it; false gives a state that records the
    // file as absent.
    bool exists_at_load;
    // A plain function pointer, so the lambdas given for it below cannot capture anything.
    void (*change)(const std::string &file);
};

// The test list and failures show the change by its name (never the
// function's address).
void PrintTo(const change_case &c, std::ostream *os) {
    *os << c.name;
}

class SaveAfterChange : public ::testing::TestWithParam<change_case> {};

// Each change is refused after a load that was recent, and after one long
// after the file's last change, whose times alone would have let it through.
TEST_P(SaveAfterChange, IsRefusedAndLeavesTheFile) {
    const auto [name, exists_at_load, change] = GetParam();
    for (const bool recent : {true, false}) {
        TempDir dir;
        const std::string file = dir / "clientes.txt";
        estado_carga load = loaded_state(file, exists_at_load);
        // The file was written just before the load, which would make each load recent. Setting
        // the flag by hand covers the other kind without waiting.
        load.recente = recent;
        change(file);
        const bool exists = fs::exists(file);
        // Taken after the change and before the save, so that it holds the other writer's bytes.
        const std::string theirs = exists ? read_bytes(file) : "";
        NumberedClients list(2);
        // The list holds two clients, as many as the images loaded, so a save that went through
        // would not show in the size; the bytes are compared for that.
        EXPECT_EQ(grava_clientes(file.c_str(), list.head, load), resultado_gravacao::erro_gravacao)
            << "recent " << recent;
        EXPECT_EQ(fs::exists(file), exists);
        if (exists) {
            EXPECT_EQ(read_bytes(file), theirs) << "recent " << recent;
        }
        // Nothing but the file, if it exists, may remain: a refused save also removes its
        // temporary file.
        EXPECT_EQ(dir.entries().size(), exists ? 1u : 0u);
    }
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Changes, SaveAfterChange,
    ::testing::Values(
        change_case{"grown", true,
                    [](const std::string &f) { write_bytes(f, std::string(216, 'b')); }},
        change_case{"same_size_new_time", true,
                    [](const std::string &f) {
                        // 144 bytes are again two images, so the size does not give the change
                        // away.
                        write_bytes(f, std::string(144, 'b'));
                        // The first entry, the access time, is left alone; the modification time
                        // becomes one second after the epoch, far from what the load recorded.
                        const timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
                        utimensat(AT_FDCWD, f.c_str(), times, 0);
                    }},
        change_case{"same_size_mtime_set_back", true,
                    [](const std::string &f) {
                        // The time is read before the write and put back after it, so size and
                        // modification time match the load. The change time still moves, because
                        // utimensat updates it and cannot set it to a chosen value.
                        struct stat st {};
                        stat(f.c_str(), &st);
                        write_bytes(f, std::string(144, 'b'));
                        const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
                        utimensat(AT_FDCWD, f.c_str(), times, 0);
                    }},
        change_case{"replaced_by_another_inode", true,
                    [](const std::string &f) {
                        const std::string other = f + ".other";
                        // The same bytes as the loaded file, so even comparing the content would
                        // find no difference. With size and modification time equal too, the inode
                        // and the change time are left to tell.
                        write_bytes(other, std::string(144, 'a'));
                        struct stat st {};
                        stat(f.c_str(), &st);
                        const timespec times[2] = {st.st_atim, st.st_mtim};
                        utimensat(AT_FDCWD, other.c_str(), times, 0);
                        // Both files exist until this call, so their inodes are certain to differ.
                        rename(other.c_str(), f.c_str());
                    }},
        change_case{"removed", true, [](const std::string &f) { unlink(f.c_str()); }},
        change_case{"created", false, [](const std::string &f) { write_bytes(f, "theirs"); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SaveAfterLoad, ReplacesTheSameFileAndAFileStillAbsent) {
    // An absent file is a valid state to save over, as long as it is still absent.
    for (const bool exists : {true, false}) {
        TempDir dir;
        const std::string file = dir / "clientes.txt";
        const estado_carga load = loaded_state(file, exists);
        NumberedClients list(3);
        EXPECT_EQ(grava_clientes(file.c_str(), list.head, load), resultado_gravacao::gravado);
        // Three images where the load saw two or none, so the size proves the new list was
        // written.
        EXPECT_EQ(read_bytes(file).size(), 3 * tamanho_imagem);
    }
}

// A change inside one tick of the clock after the load leaves the size and
// both times as the load saw them; a load that close to the file's last
// change compares the content all the same.
TEST(SaveAfterLoad, ARecentLoadComparesTheContentWhateverTheTimes) {
    for (const bool other_bytes : {true, false}) {
        TempDir dir;
        const std::string file = dir / "clientes.txt";
        estado_carga load = loaded_state(file, true);
        // The rest of the test depends on this flag, which is what makes the save compare content.
        ASSERT_TRUE(load.recente);
        // The size stays the same, and so does the inode, since the file is truncated and not
        // replaced. Rewriting the same 'a' bytes must be accepted; 'b' must be refused.
        write_bytes(file, std::string(2 * tamanho_imagem, other_bytes ? 'b' : 'a'));
        // The times the change would have kept, had it come in the same tick.
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // With the recorded times made equal to the file's present ones, nothing but the content
        // can reveal the change.
        load.modificacao = st.st_mtim;
        load.mudanca = st.st_ctim;
        NumberedClients list(3);
        EXPECT_EQ(grava_clientes(file.c_str(), list.head, load),
                  other_bytes ? resultado_gravacao::erro_gravacao : resultado_gravacao::gravado)
            << other_bytes;
        // A refused save leaves the two images of the other writer; an accepted one leaves the
        // list's three.
        EXPECT_EQ(read_bytes(file).size(), (other_bytes ? 2 : 3) * tamanho_imagem) << other_bytes;
    }
}

} // namespace
