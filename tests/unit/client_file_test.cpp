#include "client_file.h"
#include "client_list.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<unsigned char>;

// A fresh directory for one test, removed with all it holds at the end.
class DiretorioTemporario {
  public:
    DiretorioTemporario() {
        std::string modelo = (fs::temp_directory_path() / "cad_client_file.XXXXXX").string();
        if (mkdtemp(modelo.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        caminho_ = modelo;
    }
    ~DiretorioTemporario() {
        std::error_code erro;
        fs::permissions(caminho_, fs::perms::owner_all, erro);
        fs::remove_all(caminho_, erro);
    }
    DiretorioTemporario(const DiretorioTemporario &) = delete;
    DiretorioTemporario &operator=(const DiretorioTemporario &) = delete;

    std::string operator/(const std::string &nome) const { return (caminho_ / nome).string(); }
    const fs::path &caminho() const { return caminho_; }

    std::set<std::string> entradas(const std::string &sub = "") const {
        std::set<std::string> nomes;
        for (const auto &e : fs::directory_iterator(caminho_ / sub)) {
            nomes.insert(e.path().filename().string());
        }
        return nomes;
    }

  private:
    fs::path caminho_;
};

void escreve_arquivo(const std::string &caminho, const bytes &conteudo) {
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(conteudo.data()),
            static_cast<std::streamsize>(conteudo.size()));
    ASSERT_TRUE(f.good()) << caminho;
}

bytes le_arquivo(const std::string &caminho) {
    std::ifstream f(caminho, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

mode_t modo_de(const std::string &caminho) {
    struct stat st {};
    EXPECT_EQ(stat(caminho.c_str(), &st), 0) << caminho;
    return st.st_mode & 07777;
}

// One image built by the tests' oracle, independently of the encoder under
// test, with chosen bytes after each terminator and in the link slot.
struct campos_imagem {
    std::uint32_t codigo = 0;
    std::string nome, cpf, dn; // raw field bytes, at most the field's width
    std::uint64_t renda = 0;
    unsigned char enchimento = 0;
    unsigned char ligacao = 0;
};

bytes monta_imagem(const campos_imagem &c) {
    std::string img = oracle::encode(
        {static_cast<std::int32_t>(c.codigo), c.nome, c.cpf, std::bit_cast<double>(c.renda), c.dn});
    // A text shorter than its field keeps its terminator; the padding follows.
    const auto enche = [&](std::size_t posicao, std::size_t largura, const std::string &t) {
        for (std::size_t k = t.size() + 1; k < largura; ++k) {
            img[posicao + k] = static_cast<char>(c.enchimento);
        }
    };
    enche(oracle::nome_at, oracle::nome_width, c.nome);
    enche(oracle::cpf_at, oracle::cpf_width, c.cpf);
    enche(oracle::dn_at, oracle::dn_width, c.dn);
    std::memset(img.data() + oracle::link_at, c.ligacao, 4);
    return {img.begin(), img.end()};
}

// A record's fields as a comparable value.
struct retrato {
    std::int32_t codigo;
    std::string nome, cpf, dn;
    std::uint64_t renda;
    bool operator==(const retrato &) const = default;
};

std::ostream &operator<<(std::ostream &os, const retrato &r) {
    return os << r.codigo << ' ' << testing::PrintToString(r.nome) << ' '
              << testing::PrintToString(r.cpf) << ' ' << r.renda << ' '
              << testing::PrintToString(r.dn);
}

std::vector<retrato> retratos(const cli *ini) {
    std::vector<retrato> v;
    for (const cli *aux = ini; aux != nullptr; aux = aux->prox) {
        v.push_back({aux->codigo, std::string(aux->nome, strnlen(aux->nome, sizeof aux->nome)),
                     std::string(aux->CPF, strnlen(aux->CPF, sizeof aux->CPF)),
                     std::string(aux->dn, strnlen(aux->dn, sizeof aux->dn)),
                     std::bit_cast<std::uint64_t>(aux->renda)});
    }
    return v;
}

// Owns the lists a test builds.
struct listas {
    std::deque<cli *> cabecas; // a deque keeps the heads in place as it grows
    cli *&nova() {
        cabecas.push_back(nullptr);
        return cabecas.back();
    }
    ~listas() {
        for (cli *&c : cabecas) {
            desaloca_tudo(c);
        }
    }
};

// ---- The record image --------------------------------------------------

TEST(Imagem, CamposNasPosicoesEmLittleEndianComZerosDepoisDosTextos) {
    for (std::int32_t codigo : {0x12345678, -2, 10, 13}) {
        cli registro;
        std::memset(&registro, 0xAA, sizeof registro);
        registro.codigo = codigo;
        std::strcpy(registro.nome, "Ana");
        std::strcpy(registro.CPF, "111.444.777-35");
        registro.renda = 1500.5;
        std::strcpy(registro.dn, "01/01/2000");
        registro.prox = &registro;

        unsigned char imagem[tamanho_imagem + 8];
        std::memset(imagem, 0x55, sizeof imagem);
        codifica_imagem(registro, imagem);

        const bytes esperado =
            monta_imagem({static_cast<std::uint32_t>(codigo), "Ana", "111.444.777-35", "01/01/2000",
                          0x4097720000000000, 0, 0});
        EXPECT_EQ(bytes(imagem, imagem + tamanho_imagem), esperado) << codigo;
        // Exactly 72 bytes are written.
        EXPECT_EQ(bytes(imagem + tamanho_imagem, imagem + sizeof imagem), bytes(8, 0x55));
    }
}

TEST(Imagem, LeituraIgnoraOQueVemDepoisDoTerminadorEALigacao) {
    const bytes imagem = monta_imagem({0x80000000, std::string("Bia\0Xyz", 7), "123.456.789-09",
                                       "31/12/1999", 0xbfc0000000000000, 0xAA, 0xEE});
    cli registro{};
    cli outro{};
    registro.prox = &outro;
    decodifica_imagem(imagem.data(), registro);
    EXPECT_EQ(registro.codigo, INT32_MIN);
    EXPECT_STREQ(registro.nome, "Bia");
    EXPECT_STREQ(registro.CPF, "123.456.789-09");
    EXPECT_EQ(registro.renda, -0.125);
    EXPECT_STREQ(registro.dn, "31/12/1999");
    EXPECT_EQ(registro.prox, &outro);
}

TEST(Imagem, TextoSemTerminadorECortadoNoUltimoByte) {
    const bytes imagem = monta_imagem(
        {7, std::string(30, 'N'), std::string(15, '1'), std::string(11, '9'), 0, 0, 0});
    cli registro{};
    EXPECT_EQ(decodifica_imagem(imagem.data(), registro), nome_cortado | cpf_cortado | dn_cortado);
    EXPECT_EQ(std::string(registro.nome), std::string(29, 'N'));
    EXPECT_EQ(std::string(registro.CPF), std::string(14, '1'));
    EXPECT_EQ(std::string(registro.dn), std::string(10, '9'));
    // Written back, the cut texts are terminated within their fields.
    unsigned char de_volta[tamanho_imagem];
    codifica_imagem(registro, de_volta);
    EXPECT_EQ(de_volta[4 + 29], 0);
    EXPECT_EQ(de_volta[34 + 14], 0);
    EXPECT_EQ(de_volta[57 + 10], 0);
}

// ---- Loading -----------------------------------------------------------

// Random images rich in names that compare equal, that differ only in case,
// that share their first eight bytes, that hold bytes from 0x80, that carry
// garbage after the terminator or have no terminator at all.
bytes arquivo_aleatorio(std::mt19937 &gerador, std::size_t quantos, std::size_t sobra) {
    static const char *const bases[] = {"ana",
                                        "Ana Maria",
                                        "bia",
                                        "abcdefg",
                                        "abcdefgh",
                                        "abcdefghi",
                                        "abcdefghij",
                                        "abcdefgh\xe9",
                                        "abcdefgh[",
                                        "abcd",
                                        "[x",
                                        "_y",
                                        "zz",
                                        "\xc1gata",
                                        "\xe1gata",
                                        "",
                                        "a",
                                        "ANA MARIA DA SILVA SAURO",
                                        "ana maria da silva saurO",
                                        "abcdefghijklmnopqrstuvwxyzABC"};
    auto sorteio = [&gerador](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(gerador);
    };
    bytes arquivo;
    for (std::size_t i = 0; i < quantos; ++i) {
        std::string nome = bases[sorteio(std::size(bases))];
        for (char &c : nome) {
            if (std::isalpha(static_cast<unsigned char>(c)) && sorteio(3) == 0) {
                c = static_cast<char>(c ^ 0x20);
            }
        }
        switch (sorteio(8)) {
        case 0:
            nome.resize(30, 'Z'); // no terminator within the field
            break;
        case 1:
            nome += '\0';
            nome += "lixo"; // garbage after the terminator
            break;
        default:
            break;
        }
        nome.resize(std::min<std::size_t>(nome.size(), 30));
        campos_imagem c{static_cast<std::uint32_t>(i),
                        nome,
                        "111.444.777-35",
                        "01/01/2000",
                        static_cast<std::uint64_t>(gerador()) << 32 | gerador(),
                        static_cast<unsigned char>(sorteio(2) ? 0 : 0xA5),
                        static_cast<unsigned char>(sorteio(256))};
        const bytes img = monta_imagem(c);
        arquivo.insert(arquivo.end(), img.begin(), img.end());
    }
    for (std::size_t i = 0; i < sobra; ++i) {
        arquivo.push_back(static_cast<unsigned char>(sorteio(256)));
    }
    return arquivo;
}

// Images with names as a real register has them: a few first names and
// surnames, so that thousands of names share their first 8, 16 or 24 bytes
// and differ only near the field's end, in case, or in an accented byte;
// names that fill the field, names that are prefixes of others, repeats,
// letters after the terminator.
bytes realistic_file(std::mt19937 &gerador, std::size_t quantos, std::size_t sobra) {
    static const char *const first[] = {"Maria",       "MARIA", "maria", "Jos\xc3\xa9",
                                        "JOS\xc3\x89", "Ana",   "ANA",   "Ant\xc3\xb4nio"};
    static const char *const parts[] = {
        "da",    "DA",       "dos",    "de",    "Silva",
        "SILVA", "silva",    "Santos", "Souza", "Concei\xc3\xa7\xc3\xa3o",
        "e",     "Oliveira", "Lima",   "Sa",    "Si"};
    auto sorteio = [&gerador](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(gerador);
    };
    bytes arquivo;
    for (std::size_t i = 0; i < quantos; ++i) {
        std::string nome = first[sorteio(std::size(first))];
        const std::size_t palavras = sorteio(7);
        for (std::size_t w = 0; w < palavras && nome.size() < 29; ++w) {
            nome += ' ';
            nome += parts[sorteio(std::size(parts))];
        }
        nome.resize(std::min<std::size_t>(nome.size(), 29 + sorteio(2))); // 30: no terminator
        campos_imagem c{static_cast<std::uint32_t>(i),
                        nome,
                        "111.444.777-35",
                        "01/01/2000",
                        static_cast<std::uint64_t>(gerador()),
                        static_cast<unsigned char>(sorteio(2) ? 0 : 'z'), // after the terminator
                        0};
        const bytes img = monta_imagem(c);
        arquivo.insert(arquivo.end(), img.begin(), img.end());
    }
    for (std::size_t i = 0; i < sobra; ++i) {
        arquivo.push_back(static_cast<unsigned char>(sorteio(256)));
    }
    return arquivo;
}

// What inserting each complete image in file order gives.
void insere_uma_a_uma(const bytes &arquivo, cli *&ini) {
    for (std::size_t p = 0; p + tamanho_imagem <= arquivo.size(); p += tamanho_imagem) {
        cli *novo = novo_cliente();
        ASSERT_NE(novo, nullptr);
        decodifica_imagem(arquivo.data() + p, *novo);
        insere_ordenado(ini, novo);
    }
}

TEST(Carga, DaAMesmaListaQueInserirCadaImagemEmOrdem) {
    DiretorioTemporario dir;
    const std::string caminho = dir / "clientes.txt";
    std::mt19937 gerador(20240611);
    const struct {
        const char *kind;
        bytes (*generate)(std::mt19937 &, std::size_t, std::size_t);
        std::vector<std::size_t> sizes;
    } kinds[] = {
        // 1820 images fill the loader's read block: the sizes around it cross it.
        {"random", arquivo_aleatorio, {0, 1, 2, 3, 17, 500, 1819, 1820, 1821, 5000}},
        // Large enough for groups of thousands sharing 8, 16 and 24 bytes.
        {"realistic", realistic_file, {65, 300, 8000}},
    };
    for (const auto &kind : kinds) {
        for (std::size_t quantos : kind.sizes) {
            const std::size_t sobra = quantos % 3 == 0 ? 0 : quantos % tamanho_imagem;
            const bytes arquivo = kind.generate(gerador, quantos, sobra);
            escreve_arquivo(caminho, arquivo);
            listas l;
            cli *&carregada = l.nova();
            cli *&esperada = l.nova();
            ASSERT_EQ(le_clientes(caminho.c_str(), carregada), resultado_carga::carregado);
            insere_uma_a_uma(arquivo, esperada);
            ASSERT_EQ(retratos(carregada), retratos(esperada))
                << kind.kind << ", " << quantos << " images";
        }
    }
}

TEST(Carga, SoImagensCompletasContam) {
    DiretorioTemporario dir;
    const std::string caminho = dir / "clientes.txt";
    const bytes primeira = monta_imagem({1, "zeca", "", "", 0, 0, 0});
    const bytes segunda = monta_imagem({2, "Ana", "", "", 0, 0, 0});
    bytes duas = primeira;
    duas.insert(duas.end(), segunda.begin(), segunda.end());
    const struct {
        std::size_t tamanho;
        std::vector<std::int32_t> codigos;
    } casos[] = {{0, {}}, {1, {}}, {71, {}}, {72, {1}}, {100, {1}}, {143, {1}}, {144, {2, 1}}};
    for (const auto &caso : casos) {
        escreve_arquivo(caminho, bytes(duas.begin(), duas.begin() + caso.tamanho));
        listas l;
        cli *&ini = l.nova();
        ASSERT_EQ(le_clientes(caminho.c_str(), ini), resultado_carga::carregado) << caso.tamanho;
        std::vector<std::int32_t> codigos;
        for (const retrato &r : retratos(ini)) {
            codigos.push_back(r.codigo);
        }
        EXPECT_EQ(codigos, caso.codigos) << caso.tamanho << " bytes";
    }
}

TEST(Carga, SemArquivoRegularNaoHaLista) {
    DiretorioTemporario dir;
    ASSERT_EQ(mkdir((dir / "diretorio").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir / "fila").c_str(), 0600), 0);
    const struct {
        const char *nome;
        resultado_carga esperado;
    } casos[] = {{"nao_existe", resultado_carga::sem_arquivo},
                 {"diretorio", resultado_carga::ilegivel},
                 {"fila", resultado_carga::ilegivel}};
    for (const auto &caso : casos) {
        cli *ini = nullptr;
        EXPECT_EQ(le_clientes((dir / caso.nome).c_str(), ini), caso.esperado) << caso.nome;
        EXPECT_EQ(ini, nullptr);
    }
}

// ---- Saving ------------------------------------------------------------

// A list of `quantos` records named so that list order is code order.
cli *&lista_de(listas &l, int quantos, const char *prefixo = "cliente") {
    cli *&ini = l.nova();
    for (int i = quantos; i > 0; --i) {
        cli *novo = novo_cliente();
        novo->codigo = i;
        std::snprintf(novo->nome, sizeof novo->nome, "%s %04d", prefixo, i);
        std::strcpy(novo->CPF, "111.444.777-35");
        novo->renda = i * 100.5;
        std::strcpy(novo->dn, "01/01/2000");
        insere_ordenado(ini, novo);
    }
    return ini;
}

bytes imagens_de(const cli *ini) {
    bytes todas;
    for (const cli *aux = ini; aux != nullptr; aux = aux->prox) {
        unsigned char img[tamanho_imagem];
        codifica_imagem(*aux, img);
        todas.insert(todas.end(), img, img + tamanho_imagem);
    }
    return todas;
}

TEST(Gravacao, CarregarGravarECarregarDaAMesmaLista) {
    DiretorioTemporario dir;
    const std::string origem = dir / "origem.txt";
    const std::string destino = dir / "clientes.txt";
    std::mt19937 gerador(7);
    escreve_arquivo(origem, arquivo_aleatorio(gerador, 700, 28));
    listas l;
    cli *&primeira = l.nova();
    ASSERT_EQ(le_clientes(origem.c_str(), primeira), resultado_carga::carregado);
    ASSERT_EQ(grava_clientes(destino.c_str(), primeira), resultado_gravacao::gravado);
    const bytes gravado = le_arquivo(destino);
    EXPECT_EQ(gravado.size(), 700 * tamanho_imagem);
    EXPECT_EQ(gravado, imagens_de(primeira));
    cli *&segunda = l.nova();
    ASSERT_EQ(le_clientes(destino.c_str(), segunda), resultado_carga::carregado);
    EXPECT_EQ(retratos(segunda), retratos(primeira));
    // Saved again over itself, the file does not change.
    ASSERT_EQ(grava_clientes(destino.c_str(), segunda), resultado_gravacao::gravado);
    EXPECT_EQ(le_arquivo(destino), gravado);
    EXPECT_EQ(dir.entradas(), (std::set<std::string>{"origem.txt", "clientes.txt"}));
}

TEST(Gravacao, ListaVaziaDaArquivoVazio) {
    DiretorioTemporario dir;
    const std::string caminho = dir / "clientes.txt";
    escreve_arquivo(caminho, bytes(144, 'x'));
    ASSERT_EQ(grava_clientes(caminho.c_str(), nullptr), resultado_gravacao::gravado);
    EXPECT_EQ(fs::file_size(caminho), 0u);
}

// Runs `corpo` in a child process and gives its exit status, or -1 when it
// did not exit normally. With `outro_usuario`, the child first drops root so
// that file permissions bind it.
template <typename Corpo> int em_processo_filho(Corpo corpo, bool outro_usuario = false) {
    const pid_t filho = fork();
    if (filho == 0) {
        if (outro_usuario && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        _exit(corpo());
    }
    int status = 0;
    if (filho < 0 || waitpid(filho, &status, 0) != filho || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

int codigo_de(resultado_gravacao r) {
    return static_cast<int>(r);
}

TEST(Gravacao, FalhaAoEscreverDeixaOArquivoAnteriorInteiro) {
    const rlim_t tamanho_novo = 50 * tamanho_imagem;
    const struct {
        rlim_t limite;
        resultado_gravacao esperado;
    } casos[] = {{0, resultado_gravacao::erro_gravacao},
                 {1, resultado_gravacao::erro_gravacao},
                 {tamanho_imagem, resultado_gravacao::erro_gravacao},
                 {tamanho_novo - 1, resultado_gravacao::erro_gravacao},
                 {tamanho_novo, resultado_gravacao::gravado}};
    for (const auto &caso : casos) {
        DiretorioTemporario dir;
        const std::string caminho = dir / "clientes.txt";
        listas l;
        const bytes anterior = imagens_de(lista_de(l, 3, "antigo"));
        escreve_arquivo(caminho, anterior);
        cli *&nova = lista_de(l, 50);
        const int status = em_processo_filho([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limite{caso.limite, caso.limite};
            if (setrlimit(RLIMIT_FSIZE, &limite) != 0) {
                return 101;
            }
            return codigo_de(grava_clientes(caminho.c_str(), nova));
        });
        EXPECT_EQ(status, codigo_de(caso.esperado)) << "limit " << caso.limite;
        const bool gravou = caso.esperado == resultado_gravacao::gravado;
        EXPECT_EQ(le_arquivo(caminho), gravou ? imagens_de(nova) : anterior)
            << "limit " << caso.limite;
        EXPECT_EQ(dir.entradas(), std::set<std::string>{"clientes.txt"}) << "limit " << caso.limite;
    }
}

TEST(Gravacao, ArquivoNovoNasceComModo0600) {
    DiretorioTemporario dir;
    const std::string caminho = dir / "clientes.txt";
    const mode_t mascara = umask(0);
    listas l;
    const auto resultado = grava_clientes(caminho.c_str(), lista_de(l, 2));
    umask(mascara);
    ASSERT_EQ(resultado, resultado_gravacao::gravado);
    EXPECT_EQ(modo_de(caminho), 0600u);
    EXPECT_EQ(le_arquivo(caminho).size(), 2 * tamanho_imagem);
}

TEST(Gravacao, ArquivoExistenteGuardaSeuModo) {
    for (mode_t modo : {0644, 0640, 0604, 0666, 0600, 0660}) {
        DiretorioTemporario dir;
        const std::string caminho = dir / "clientes.txt";
        escreve_arquivo(caminho, bytes(10, 'x'));
        ASSERT_EQ(chmod(caminho.c_str(), modo), 0);
        listas l;
        cli *&ini = lista_de(l, 2);
        ASSERT_EQ(grava_clientes(caminho.c_str(), ini), resultado_gravacao::gravado);
        EXPECT_EQ(modo_de(caminho), modo);
        EXPECT_EQ(le_arquivo(caminho), imagens_de(ini));
    }
}

bool eh_ligacao(const std::string &caminho) {
    struct stat st {};
    return lstat(caminho.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(Gravacao, LigacaoSimbolicaSubstituiOArquivoApontado) {
    DiretorioTemporario dir;
    ASSERT_EQ(mkdir((dir / "dados").c_str(), 0700), 0);
    const std::string alvo = dir / "dados/real.bin";
    escreve_arquivo(alvo, bytes(100, 'x'));
    ASSERT_EQ(chmod(alvo.c_str(), 0640), 0);
    // A chain: clientes.txt -> meio -> dados/real.bin, both relative.
    ASSERT_EQ(symlink("dados/real.bin", (dir / "meio").c_str()), 0);
    ASSERT_EQ(symlink("meio", (dir / "clientes.txt").c_str()), 0);
    listas l;
    cli *&ini = lista_de(l, 4);
    ASSERT_EQ(grava_clientes((dir / "clientes.txt").c_str(), ini), resultado_gravacao::gravado);
    EXPECT_TRUE(eh_ligacao(dir / "clientes.txt"));
    EXPECT_TRUE(eh_ligacao(dir / "meio"));
    EXPECT_EQ(le_arquivo(alvo), imagens_de(ini));
    EXPECT_EQ(modo_de(alvo), 0640u);
    EXPECT_EQ(dir.entradas(), (std::set<std::string>{"clientes.txt", "meio", "dados"}));
    EXPECT_EQ(dir.entradas("dados"), std::set<std::string>{"real.bin"});
}

TEST(Gravacao, LigacaoParaArquivoQueNaoExisteCriaOArquivo) {
    DiretorioTemporario dir;
    ASSERT_EQ(symlink((dir / "real.bin").c_str(), (dir / "clientes.txt").c_str()), 0);
    listas l;
    cli *&ini = lista_de(l, 1);
    ASSERT_EQ(grava_clientes((dir / "clientes.txt").c_str(), ini), resultado_gravacao::gravado);
    EXPECT_TRUE(eh_ligacao(dir / "clientes.txt"));
    EXPECT_EQ(le_arquivo(dir / "real.bin"), imagens_de(ini));
    EXPECT_EQ(modo_de(dir / "real.bin"), 0600u);
}

TEST(Gravacao, DiretorioComONomeDoArquivoERecusado) {
    DiretorioTemporario dir;
    const std::string caminho = dir / "clientes.txt";
    ASSERT_EQ(mkdir(caminho.c_str(), 0700), 0);
    listas l;
    EXPECT_EQ(grava_clientes(caminho.c_str(), lista_de(l, 2)), resultado_gravacao::erro_abertura);
    EXPECT_TRUE(fs::is_directory(caminho));
    EXPECT_TRUE(fs::is_empty(caminho));
    EXPECT_EQ(dir.entradas(), std::set<std::string>{"clientes.txt"});
}

TEST(Gravacao, ArquivoSomenteLeituraERecusadoEFicaComoEstava) {
    DiretorioTemporario dir;
    const std::string caminho = dir / "clientes.txt";
    const bytes anterior(144, 'x');
    escreve_arquivo(caminho, anterior);
    ASSERT_EQ(chmod(caminho.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.caminho().c_str(), 0777), 0);
    listas l;
    cli *&ini = lista_de(l, 2);
    const int status =
        em_processo_filho([&] { return codigo_de(grava_clientes(caminho.c_str(), ini)); }, true);
    EXPECT_EQ(status, codigo_de(resultado_gravacao::erro_abertura));
    EXPECT_EQ(le_arquivo(caminho), anterior);
    EXPECT_EQ(dir.entradas(), std::set<std::string>{"clientes.txt"});
}

TEST(Gravacao, DiretorioSemEscritaReescreveOArquivoNoLugar) {
    DiretorioTemporario dir;
    const std::string caminho = dir / "clientes.txt";
    escreve_arquivo(caminho, bytes(10 * tamanho_imagem, 'x'));
    ASSERT_EQ(chmod(caminho.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.caminho().c_str(), 0555), 0);
    listas l;
    cli *&ini = lista_de(l, 3);
    const int status =
        em_processo_filho([&] { return codigo_de(grava_clientes(caminho.c_str(), ini)); }, true);
    EXPECT_EQ(status, codigo_de(resultado_gravacao::gravado));
    // The longer former content is cut to the new one.
    EXPECT_EQ(le_arquivo(caminho), imagens_de(ini));
    EXPECT_EQ(modo_de(caminho), 0666u);
    EXPECT_EQ(dir.entradas(), std::set<std::string>{"clientes.txt"});
}

} // namespace
