// Damaged registers and things that are no register at all under the name
// "clientes.txt": the program loads what can be loaded, never crashes or
// blocks, and never replaces what is not a regular file.
#include "fault_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace e2e;
using namespace faults;

// The report, a listing, then the end, through pipes.
constexpr std::string_view session_point = "5 4A 6  ";

// What a run must save from any file: every complete image, each text cut at
// its terminator or else at its last byte, in name order.
std::string saved_from(std::string_view bytes) {
    return oracle::encode_all(oracle::insertion_order(oracle::decode_file(bytes)));
}

struct DamagedRegister {
    const char *nome;
    std::string bytes;
};

// The test list and failures show the parameters by name (and size), never
// the raw bytes of the struct.
void PrintTo(const DamagedRegister &r, std::ostream *os) {
    *os << r.nome << " (" << r.bytes.size() << " bytes)";
}

std::string image_without_terminators() {
    std::string img =
        oracle::encode({7, std::string(30, 'N'), std::string(15, '1'), 2.5, std::string(11, '9')});
    return img + oracle::encode({8, std::string(30, 'n'), "", 1, ""});
}

std::string repeated_and_negative_codes() {
    std::string bytes;
    for (std::int32_t codigo : {5, 5, -7, 0, INT_MIN, INT_MAX, 5}) {
        bytes += oracle::encode(
            {codigo, "Cliente " + std::to_string(codigo % 3), "111.444.777-35", 10, "01/01/2000"});
    }
    return bytes;
}

std::string garbage_after_terminators() {
    std::string img = oracle::encode({3, "Zeca", "123", -1.5, "x"});
    for (std::size_t i : {9, 40, 60, 68, 69, 70, 71}) {
        img[i] = '\xAB';
    }
    return img;
}

std::string hundred_records_and_a_byte() {
    return oracle::encode_all(sample_clients(100, 11)) + "\x01";
}

class DamagedFile : public ::testing::TestWithParam<DamagedRegister> {};

TEST_P(DamagedFile, LoadsWhatIsWholeAndSavesItInOrder) {
    const std::string &bytes = GetParam().bytes;
    ScratchDir dir;
    write_file(dir.file("clientes.txt"), bytes);
    const PipedRun run = run_piped(dir.path(), session_point, {}, 10s);
    EXPECT_EQ(run.exit, exited(0));
    EXPECT_EQ(run.output.find(no_file_text), std::string::npos);
    EXPECT_TRUE(run.output.ends_with(saved_text));
    EXPECT_TRUE(same_bytes(saved_from(bytes), read_file(dir.file("clientes.txt"))));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFile,
    ::testing::Values(DamagedRegister{"size_0", ""}, DamagedRegister{"size_1", "A"},
                      DamagedRegister{"size_71", std::string(71, 'A')},
                      DamagedRegister{"size_73", oracle::encode({1, "Ana", "", 1, ""}) + "B"},
                      DamagedRegister{"size_72k_plus_1", hundred_records_and_a_byte()},
                      DamagedRegister{"all_FF", std::string(72 * 10, '\xFF')},
                      DamagedRegister{"all_zero", std::string(72 * 3, '\0')},
                      DamagedRegister{"unterminated_texts", image_without_terminators()},
                      DamagedRegister{"repeated_and_negative_codes", repeated_and_negative_codes()},
                      DamagedRegister{"bytes_after_terminators", garbage_after_terminators()}),
    [](const auto &info) { return std::string(info.param.nome); });

struct NotAFile {
    const char *nome;
    void (*create)(const std::string &path);
    bool (*intact)(const std::string &path);
};

void PrintTo(const NotAFile &f, std::ostream *os) {
    *os << f.nome;
}

bool is_of_type(const std::string &path, mode_t type) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

bool links_to_dev_null(const std::string &path) {
    char target[32] = {};
    return is_of_type(path, S_IFLNK) && readlink(path.c_str(), target, sizeof target - 1) > 0 &&
           std::strcmp(target, "/dev/null") == 0;
}

class NotARegularFile : public ::testing::TestWithParam<NotAFile> {};

TEST_P(NotARegularFile, IsReportedNeverWaitedOnNeverReplaced) {
    ScratchDir dir;
    const std::string path = dir.file("clientes.txt");
    GetParam().create(path);
    const PipedRun run =
        run_piped(dir.path(), std::string(" ") + std::string(session_point), {}, 5s);
    // It exists but cannot be read: the run ends after the message and its
    // key, before the menu.
    EXPECT_EQ(run.output, no_file_text);
    EXPECT_EQ(run.exit, exited(1));
    EXPECT_TRUE(GetParam().intact(path));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"clientes.txt"});
    for (const std::string &nome : list_dir("/dev")) {
        EXPECT_FALSE(nome.starts_with(".null.")) << "/dev/" << nome;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotARegularFile,
    ::testing::Values(NotAFile{"directory", [](const std::string &c) { mkdir(c.c_str(), 0700); },
                               [](const std::string &c) { return is_of_type(c, S_IFDIR); }},
                      NotAFile{"fifo", [](const std::string &c) { mkfifo(c.c_str(), 0600); },
                               [](const std::string &c) { return is_of_type(c, S_IFIFO); }},
                      NotAFile{"link_to_dev_null",
                               [](const std::string &c) {
                                   [[maybe_unused]] int r = symlink("/dev/null", c.c_str());
                               },
                               links_to_dev_null}),
    [](const auto &info) { return std::string(info.param.nome); });

} // namespace
