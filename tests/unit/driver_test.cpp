// One session of the menu loop run inside the test process: standard input
// and output are pointed at files for the length of the session, which the
// console reads and writes like any pipe. End of input is final for the
// console of a process, so only the last test here reaches it.
#include "console/console.h"
#include "menu/driver.h"
#include "oracle_adapter.h"
#include "register/client_file.h"
#include "register/client_list.h"
#include "unit_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

class SessionTest : public ::testing::Test {
  protected:
    std::string path(const std::string &name) const { return dir_ / name; }

    // Runs one session on `keys` and gives what it wrote.
    std::string run(const std::string &keys, const char *register_path, const estado_carga &load,
                    bool &written) {
        write_bytes(path("keys"), keys);
        const int input = open(path("keys").c_str(), O_RDONLY | O_CLOEXEC);
        const int saved_input = dup(STDIN_FILENO);
        dup2(input, STDIN_FILENO);
        const std::string screen =
            captured_stdout([&] { written = executa_sessao(list_, register_path, load); });
        dup2(saved_input, STDIN_FILENO);
        close(input);
        close(saved_input);
        return screen;
    }

    cli *list_ = nullptr;
    TempDir dir_;

    ~SessionTest() override { desaloca_tudo(list_); }
};

const std::string include_ana = "1\n10\nAna\n111.444.777-35\n1500.5\n15/03/1980\n ";

TEST_F(SessionTest, IncludesAClientAndSavesItAfterOptionSix) {
    const std::string file = path("clientes.txt");
    bool written = false;
    const std::string screen = run(include_ana + "6  ", file.c_str(), estado_carga{}, written);
    EXPECT_TRUE(written);
    EXPECT_NE(screen.find("Cliente cadastrado"), std::string::npos);
    EXPECT_TRUE(screen.ends_with("\nF I M !!!.\n\nPrecione uma tecla para continuar\t\n\nArquivo "
                                 "cadastrado"))
        << screen;
    ASSERT_NE(list_, nullptr);
    EXPECT_EQ(list_->codigo, 10);
    const std::string saved = read_bytes(file);
    ASSERT_EQ(saved.size(), tamanho_imagem);
    const oracle::Record loaded =
        adapter::decode_image(reinterpret_cast<const std::uint8_t *>(saved.data()));
    EXPECT_EQ(loaded.nome, "Ana");
    EXPECT_EQ(loaded.cpf, "111.444.777-35");
}

TEST_F(SessionTest, AFailedSaveIsReportedAndReturnsFalse) {
    // The file changed since the load: created by someone else meanwhile.
    const std::string file = path("clientes.txt");
    write_bytes(file, "someone else's");
    bool written = true;
    const std::string screen = run("6  ", file.c_str(), estado_carga{}, written);
    EXPECT_FALSE(written);
    EXPECT_TRUE(screen.ends_with("\nErro na gravacao de clientes.txt! ")) << screen;
    EXPECT_EQ(read_bytes(file), "someone else's");
    // No directory to create it in.
    const std::string nowhere = path("no/clientes.txt");
    EXPECT_TRUE(run("6  ", nowhere.c_str(), estado_carga{}, written)
                    .ends_with("\nErro na abertura de clientes.txt! "));
    EXPECT_FALSE(written);
}

// Last: input ends in the middle of an inclusion, and the list as it stood
// is saved at once, without waiting for keys.
TEST_F(SessionTest, EndOfInputSavesTheListAsItStands) {
    const std::string file = path("clientes.txt");
    bool written = false;
    const std::string screen =
        run(include_ana + "1\n11\nBia\n", file.c_str(), estado_carga{}, written);
    EXPECT_TRUE(written);
    EXPECT_TRUE(screen.ends_with("\n\nArquivo cadastrado")) << screen;
    EXPECT_EQ(read_bytes(file).size(), tamanho_imagem);
}

} // namespace
