// What the unit tests share: a scratch directory, whole-file reads and
// writes, a list of numbered clients, the capture of standard output, and a
// child process.
#pragma once

#include "console/console.h"
#include "register/client_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

// A fresh directory for one test, removed with all it holds at the end (its
// permissions put back first, for tests that take them away).
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cad_client_test.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code err;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, err);
        std::filesystem::remove_all(path_, err);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string operator/(const std::string &name) const { return (path_ / name).string(); }
    const std::filesystem::path &path() const { return path_; }

    // The names in the directory, or in its subdirectory `sub`.
    std::set<std::string> entries(const std::string &sub = "") const {
        std::set<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(path_ / sub)) {
            names.insert(e.path().filename().string());
        }
        return names;
    }

  private:
    std::filesystem::path path_;
};

// Replaces the whole of `file` with `contents`.
inline void write_bytes(const std::string &file, std::string_view contents) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    ASSERT_TRUE(f.good()) << file;
}

inline void write_bytes(const std::string &file, const std::vector<unsigned char> &contents) {
    write_bytes(file,
                std::string_view(reinterpret_cast<const char *>(contents.data()), contents.size()));
}

// The whole of `file`, as a string or, asked for, as a byte vector.
template <class Bytes = std::string> Bytes read_bytes(const std::string &file) {
    std::ifstream f(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The permission bits of `file` itself: a symbolic link left where a file
// should be shows as one, not as what it points to.
inline mode_t mode_of(const std::string &file) {
    struct stat st {};
    EXPECT_EQ(lstat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
}

// A list of `count` clients, "cliente 0001" with code 1 up to `count` (or
// another prefix), so that list order is code order; freed at the end.
struct NumberedClients {
    explicit NumberedClients(int count, const char *prefix = "cliente") {
        for (int i = count; i > 0; --i) {
            cli *novo = novo_cliente();
            novo->codigo = i;
            std::snprintf(novo->nome, sizeof novo->nome, "%s %04d", prefix, i);
            std::strcpy(novo->CPF, "111.444.777-35");
            novo->renda = i * 100.5;
            std::strcpy(novo->dn, "01/01/2000");
            insere_ordenado(head, novo);
        }
    }
    ~NumberedClients() { desaloca_tudo(head); }
    NumberedClients(const NumberedClients &) = delete;
    NumberedClients &operator=(const NumberedClients &) = delete;
    cli *head = nullptr;
};

// What `body` writes to standard output, the console's included, caught in a
// file. Output pending before it is flushed first, so that it stays out.
template <class Body> std::string captured_stdout(Body body) {
    std::fflush(stdout);
    console::descarrega();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cad_client_stdout.XXXXXX").string();
    const int capture = mkostemp(pattern.data(), O_CLOEXEC);
    const int original = dup(STDOUT_FILENO);
    if (capture < 0 || original < 0 || dup2(capture, STDOUT_FILENO) < 0) {
        return "could not redirect standard output";
    }
    body();
    console::descarrega();
    dup2(original, STDOUT_FILENO);
    close(original);
    close(capture);
    std::string text = read_bytes(pattern);
    unlink(pattern.c_str());
    return text;
}

// A build with --coverage writes its counts at exit, which _exit skips; this
// writes them. Null in any other build (scripts/coverage.sh links it in).
extern "C" void __gcov_dump(void) __attribute__((weak));

// Writes a child's coverage counts, unless the child limited the size of the
// files it may write: cut short, they would damage the counts of every run.
inline void write_coverage_counts() {
    rlimit file_size{};
    if (__gcov_dump != nullptr && getrlimit(RLIMIT_FSIZE, &file_size) == 0 &&
        file_size.rlim_cur == RLIM_INFINITY) {
        __gcov_dump();
    }
}

// Runs `body` in a child process and gives its exit status, or -1 when it
// did not exit normally. With `other_user`, the child first drops root to the
// user nobody, so that file permissions bind it.
template <typename Body> int in_child_process(Body body, bool other_user = false) {
    const pid_t child = fork();
    if (child == 0) {
        if (other_user && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        const int status = body();
        write_coverage_counts();
        _exit(status);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// `text` in quotes, every byte that is not printable ASCII escaped (\t, \n, \r,
// \xHH): how a test's parameter shows in the test list and in failures, the
// same in every build and on any terminal.
inline std::string escaped(std::string_view text) {
    std::string shown = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += c;
        } else if (c == '\t' || c == '\n' || c == '\r') {
            shown += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    shown += '"';
    return shown;
}
