#include "base/content_hash.h"
#include "oracle.h"
#include "oracle_adapter.h"
#include "register/client_file.h"
#include "register/client_list.h"
#include "unit_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<unsigned char>;

// One image built by the tests' oracle, independently of the encoder under
// test, with chosen bytes after each terminator and in the link slot.
struct ImageFields {
    std::uint32_t codigo = 0;
    std::string nome, cpf, dn; // raw field bytes, at most the field's width
    std::uint64_t renda = 0;
    unsigned char filler = 0;
    unsigned char link_byte = 0;
};

bytes build_image(const ImageFields &c) {
    std::string img = oracle::encode(
        {static_cast<std::int32_t>(c.codigo), c.nome, c.cpf, std::bit_cast<double>(c.renda), c.dn});
    // A text shorter than its field keeps its terminator; the padding follows.
    const auto fill = [&](std::size_t position, std::size_t width, const std::string &t) {
        for (std::size_t k = t.size() + 1; k < width; ++k) {
            img[position + k] = static_cast<char>(c.filler);
        }
    };
    fill(oracle::nome_at, oracle::nome_width, c.nome);
    fill(oracle::cpf_at, oracle::cpf_width, c.cpf);
    fill(oracle::dn_at, oracle::dn_width, c.dn);
    std::memset(img.data() + oracle::link_at, c.link_byte, 4);
    return {img.begin(), img.end()};
}

// A list's records in the oracle's form, in list order.
std::vector<oracle::Record> snapshots(const cli *ini) {
    std::vector<oracle::Record> v;
    for (const cli *aux = ini; aux != nullptr; aux = aux->prox) {
        v.push_back(adapter::as_record(*aux));
    }
    return v;
}

// Owns the lists a test builds.
struct Lists {
    std::deque<cli *> heads; // a deque keeps the heads in place as it grows
    cli *&fresh() {
        heads.push_back(nullptr);
        return heads.back();
    }
    ~Lists() {
        for (cli *&c : heads) {
            desaloca_tudo(c);
        }
    }
};

// ---- The record image --------------------------------------------------

TEST(RecordImage, FieldsAtTheirOffsetsLittleEndianWithZerosAfterTheTexts) {
    for (std::int32_t codigo : {0x12345678, -2, 10, 13}) {
        cli record;
        std::memset(&record, 0xAA, sizeof record);
        record.codigo = codigo;
        std::strcpy(record.nome, "Ana");
        std::strcpy(record.CPF, "111.444.777-35");
        record.renda = 1500.5;
        std::strcpy(record.dn, "01/01/2000");
        record.prox = &record;

        unsigned char imagem[tamanho_imagem + 8];
        std::memset(imagem, 0x55, sizeof imagem);
        codifica_imagem(record, imagem);

        const bytes expected =
            build_image({static_cast<std::uint32_t>(codigo), "Ana", "111.444.777-35", "01/01/2000",
                         0x4097720000000000, 0, 0});
        EXPECT_EQ(bytes(imagem, imagem + tamanho_imagem), expected) << codigo;
        // Exactly 72 bytes are written.
        EXPECT_EQ(bytes(imagem + tamanho_imagem, imagem + sizeof imagem), bytes(8, 0x55));
    }
}

TEST(RecordImage, ReadingIgnoresWhatFollowsTheTerminatorAndTheLink) {
    const bytes imagem = build_image({0x80000000, std::string("Bia\0Xyz", 7), "123.456.789-09",
                                      "31/12/1999", 0xbfc0000000000000, 0xAA, 0xEE});
    cli record{};
    cli other{};
    record.prox = &other;
    decodifica_imagem(imagem.data(), record);
    EXPECT_EQ(record.codigo, INT32_MIN);
    EXPECT_STREQ(record.nome, "Bia");
    EXPECT_STREQ(record.CPF, "123.456.789-09");
    EXPECT_EQ(record.renda, -0.125);
    EXPECT_STREQ(record.dn, "31/12/1999");
    EXPECT_EQ(record.prox, &other);
}

TEST(RecordImage, UnterminatedTextIsCutAtTheLastByte) {
    const bytes imagem =
        build_image({7, std::string(30, 'N'), std::string(15, '1'), std::string(11, '9'), 0, 0, 0});
    cli record{};
    EXPECT_EQ(decodifica_imagem(imagem.data(), record), nome_cortado | cpf_cortado | dn_cortado);
    EXPECT_EQ(std::string(record.nome), std::string(29, 'N'));
    EXPECT_EQ(std::string(record.CPF), std::string(14, '1'));
    EXPECT_EQ(std::string(record.dn), std::string(10, '9'));
    // Written back, the cut texts are terminated within their fields.
    unsigned char back_again[tamanho_imagem];
    codifica_imagem(record, back_again);
    EXPECT_EQ(back_again[4 + 29], 0);
    EXPECT_EQ(back_again[34 + 14], 0);
    EXPECT_EQ(back_again[57 + 10], 0);
}

// A text that fills its field, with no zero byte, is written to the field's
// width and no further; read back, it is cut at its last byte as any other.
TEST(RecordImage, TextWithNoTerminatorIsWrittenToItsWidth) {
    cli record;
    std::memset(&record, 0, sizeof record);
    record.codigo = 9;
    std::memset(record.nome, 'N', sizeof record.nome);
    std::memset(record.CPF, '1', sizeof record.CPF);
    std::memset(record.dn, '9', sizeof record.dn);
    unsigned char imagem[tamanho_imagem];
    codifica_imagem(record, imagem);
    EXPECT_EQ(bytes(imagem, imagem + tamanho_imagem),
              build_image(
                  {9, std::string(30, 'N'), std::string(15, '1'), std::string(11, '9'), 0, 0, 0}));
    cli back{};
    EXPECT_EQ(decodifica_imagem(imagem, back), nome_cortado | cpf_cortado | dn_cortado);
    EXPECT_EQ(std::string(back.nome), std::string(29, 'N'));
}

// ---- Loading -----------------------------------------------------------

// Random images rich in names that compare equal, that differ only in case,
// that share their first eight bytes, that hold bytes from 0x80, that carry
// garbage after the terminator or have no terminator at all.
bytes random_file(std::mt19937 &rng, std::size_t count, std::size_t tail) {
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
    auto draw = [&rng](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    bytes file_bytes;
    for (std::size_t i = 0; i < count; ++i) {
        std::string nome = bases[draw(std::size(bases))];
        for (char &c : nome) {
            if (std::isalpha(static_cast<unsigned char>(c)) && draw(3) == 0) {
                c = static_cast<char>(c ^ 0x20);
            }
        }
        switch (draw(8)) {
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
        ImageFields c{static_cast<std::uint32_t>(i),
                      nome,
                      "111.444.777-35",
                      "01/01/2000",
                      static_cast<std::uint64_t>(rng()) << 32 | rng(),
                      static_cast<unsigned char>(draw(2) ? 0 : 0xA5),
                      static_cast<unsigned char>(draw(256))};
        const bytes img = build_image(c);
        file_bytes.insert(file_bytes.end(), img.begin(), img.end());
    }
    for (std::size_t i = 0; i < tail; ++i) {
        file_bytes.push_back(static_cast<unsigned char>(draw(256)));
    }
    return file_bytes;
}

// Images with names as a real register has them: a few first names and
// surnames, so that thousands of names share their first 8, 16 or 24 bytes
// and differ only near the field's end, in case, or in an accented byte;
// names that fill the field, names that are prefixes of others, repeats,
// letters after the terminator.
bytes realistic_file(std::mt19937 &rng, std::size_t count, std::size_t tail) {
    static const char *const first[] = {"Maria",       "MARIA", "maria", "Jos\xc3\xa9",
                                        "JOS\xc3\x89", "Ana",   "ANA",   "Ant\xc3\xb4nio"};
    static const char *const parts[] = {
        "da",    "DA",       "dos",    "de",    "Silva",
        "SILVA", "silva",    "Santos", "Souza", "Concei\xc3\xa7\xc3\xa3o",
        "e",     "Oliveira", "Lima",   "Sa",    "Si"};
    auto draw = [&rng](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    bytes file_bytes;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = first[draw(std::size(first))];
        const std::size_t words = draw(7);
        for (std::size_t w = 0; w < words && name.size() < 29; ++w) {
            name += ' ';
            name += parts[draw(std::size(parts))];
        }
        name.resize(std::min<std::size_t>(name.size(), 29 + draw(2))); // 30: no terminator
        ImageFields c{static_cast<std::uint32_t>(i),
                      name,
                      "111.444.777-35",
                      "01/01/2000",
                      static_cast<std::uint64_t>(rng()),
                      static_cast<unsigned char>(draw(2) ? 0 : 'z'), // after the terminator
                      0};
        const bytes img = build_image(c);
        file_bytes.insert(file_bytes.end(), img.begin(), img.end());
    }
    for (std::size_t i = 0; i < tail; ++i) {
        file_bytes.push_back(static_cast<unsigned char>(draw(256)));
    }
    return file_bytes;
}

// Images that all carry one name in its case variants: a single run of equal
// names, put in file order by their indices alone.
bytes one_name_file(std::mt19937 &rng, std::size_t count, std::size_t tail) {
    static const char *const variants[] = {"Ana Souza", "ANA SOUZA", "ana souza", "Ana SOUZA"};
    bytes file_bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const ImageFields c{static_cast<std::uint32_t>(i),
                            variants[rng() % std::size(variants)],
                            "111.444.777-35",
                            "01/01/2000",
                            0,
                            0,
                            0};
        const bytes img = build_image(c);
        file_bytes.insert(file_bytes.end(), img.begin(), img.end());
    }
    file_bytes.resize(file_bytes.size() + tail, 0x5a);
    return file_bytes;
}

// What inserting each complete image in file order with the list's own
// insertion gives: the fast load is held against it, and against the oracle.
void insert_one_by_one(const bytes &file_bytes, cli *&ini) {
    for (std::size_t p = 0; p + tamanho_imagem <= file_bytes.size(); p += tamanho_imagem) {
        cli *novo = novo_cliente();
        ASSERT_NE(novo, nullptr);
        decodifica_imagem(file_bytes.data() + p, *novo);
        insere_ordenado(ini, novo);
    }
}

TEST(Loading, GivesTheListThatInsertingEachImageInTurnGives) {
    TempDir dir;
    const std::string path = dir / "clientes.txt";
    std::mt19937 rng(20240611);
    const struct {
        const char *kind;
        bytes (*generate)(std::mt19937 &, std::size_t, std::size_t);
        std::vector<std::size_t> sizes;
    } kinds[] = {
        // 1820 images fill the loader's read block: the sizes around it cross it.
        {"random", random_file, {0, 1, 2, 3, 17, 500, 1819, 1820, 1821, 5000}},
        // Large enough for groups of thousands sharing 8, 16 and 24 bytes.
        {"realistic", realistic_file, {65, 300, 8000}},
        // Past 256 equal names their file order is sorted by the indices'
        // bits, one pass of 11 bits below 2048 images, two above.
        {"one name", one_name_file, {257, 1000, 3000}},
    };
    for (const auto &kind : kinds) {
        for (std::size_t count : kind.sizes) {
            const std::size_t tail = count % 3 == 0 ? 0 : count % tamanho_imagem;
            const bytes file_bytes = kind.generate(rng, count, tail);
            write_bytes(path, file_bytes);
            Lists l;
            cli *&loaded = l.fresh();
            cli *&expected_list = l.fresh();
            ASSERT_EQ(le_clientes(path.c_str(), loaded), resultado_carga::carregado);
            insert_one_by_one(file_bytes, expected_list);
            ASSERT_EQ(snapshots(loaded), snapshots(expected_list))
                << kind.kind << ", " << count << " images";
            ASSERT_EQ(snapshots(loaded), adapter::loaded_list(file_bytes.data(), file_bytes.size()))
                << kind.kind << ", " << count << " images";
        }
    }
}

TEST(Loading, OnlyCompleteImagesCount) {
    TempDir dir;
    const std::string path = dir / "clientes.txt";
    const bytes first_one = build_image({1, "zeca", "", "", 0, 0, 0});
    const bytes second_one = build_image({2, "Ana", "", "", 0, 0, 0});
    bytes two = first_one;
    two.insert(two.end(), second_one.begin(), second_one.end());
    const struct {
        std::size_t size;
        std::vector<std::int32_t> codes;
    } cases[] = {{0, {}}, {1, {}}, {71, {}}, {72, {1}}, {100, {1}}, {143, {1}}, {144, {2, 1}}};
    for (const auto &c : cases) {
        write_bytes(path, bytes(two.begin(), two.begin() + c.size));
        Lists l;
        cli *&ini = l.fresh();
        ASSERT_EQ(le_clientes(path.c_str(), ini), resultado_carga::carregado) << c.size;
        std::vector<std::int32_t> codes;
        for (const oracle::Record &r : snapshots(ini)) {
            codes.push_back(r.codigo);
        }
        EXPECT_EQ(codes, c.codes) << c.size << " bytes";
    }
}

TEST(Loading, NoRegularFileNoList) {
    TempDir dir;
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

// ---- The load's hash of the bytes it read ----------------------------------

// The published values of XXH64 with seed 0, whatever the pieces the bytes
// come in: the loader and the save's second reading split a file where their
// reads happen to end.
TEST(ContentHash, KnownValuesWhateverTheSplit) {
    const struct {
        std::string text;
        std::uint64_t value;
    } cases[] = {{"", 0xEF46DB3751D8E999u},
                 {"a", 0xD24EC4F1A98C6E5Bu},
                 {"abc", 0x44BC2CF5AD770999u},
                 // A whole stripe of 32 bytes, then 8, 4 and 3 bytes of tail.
                 {"Nobody inspects the spammish repetition", 0xFBCEA83C8A378BF1u}};
    std::mt19937 rng(11);
    for (const auto &c : cases) {
        EXPECT_EQ(resumo_de(c.text.data(), c.text.size()), c.value) << c.text;
        resumo_conteudo byte_by_byte;
        for (const char ch : c.text) {
            acrescenta_resumo(byte_by_byte, &ch, 1);
        }
        EXPECT_EQ(valor_resumo(byte_by_byte), c.value) << c.text;
    }
    bytes data(5000);
    for (unsigned char &b : data) {
        b = static_cast<unsigned char>(rng());
    }
    const std::uint64_t whole = resumo_de(data.data(), data.size());
    for (int trial = 0; trial < 50; ++trial) {
        resumo_conteudo pieces;
        for (std::size_t at = 0; at < data.size();) {
            const std::size_t n = std::min<std::size_t>(rng() % 100, data.size() - at);
            acrescenta_resumo(pieces, data.data() + at, n);
            at += n;
        }
        EXPECT_EQ(valor_resumo(pieces), whole) << "trial " << trial;
    }
}

// The load keeps the count and hash of every byte it read, the short final
// image that no record holds included, across blocks of reading: the same
// bytes give the same hash, and any one byte changed gives another.
TEST(ContentHash, TheLoadHashesEveryByteItRead) {
    TempDir dir;
    const std::string path = dir / "clientes.txt";
    std::mt19937 rng(5);
    // Past two of the loader's blocks, and five bytes of a final image.
    const bytes original = random_file(rng, 2 * 1820 + 100, 5);
    const auto load = [&](const bytes &content) {
        write_bytes(path, content);
        Lists l;
        estado_carga estado;
        EXPECT_EQ(le_clientes(path.c_str(), l.fresh(), estado), resultado_carga::carregado);
        EXPECT_EQ(estado.lidos, static_cast<off_t>(content.size()));
        return estado.resumo;
    };
    const std::uint64_t loaded = load(original);
    EXPECT_EQ(loaded, resumo_de(original.data(), original.size()));
    EXPECT_EQ(load(original), loaded);
    for (const std::size_t at : {std::size_t{0}, tamanho_bloco - 1, tamanho_bloco,
                                 original.size() / 2, original.size() - 1}) {
        bytes changed = original;
        changed[at] ^= 1;
        EXPECT_NE(load(changed), loaded) << "byte " << at;
    }
}

// ---- Saving ------------------------------------------------------------

// The bytes a save of the list must write, by the oracle's encoder.
bytes images_of(const cli *ini) {
    const std::string all_images = oracle::encode_all(snapshots(ini));
    return {all_images.begin(), all_images.end()};
}

TEST(Saving, LoadSaveAndLoadAgainGiveTheSameList) {
    TempDir dir;
    const std::string origin = dir / "origem.txt";
    const std::string destination = dir / "clientes.txt";
    std::mt19937 rng(7);
    write_bytes(origin, random_file(rng, 700, 28));
    Lists l;
    cli *&first_one = l.fresh();
    ASSERT_EQ(le_clientes(origin.c_str(), first_one), resultado_carga::carregado);
    ASSERT_EQ(grava_clientes(destination.c_str(), first_one), resultado_gravacao::gravado);
    const bytes gravado = read_bytes<bytes>(destination);
    EXPECT_EQ(gravado.size(), 700 * tamanho_imagem);
    EXPECT_EQ(gravado, images_of(first_one));
    cli *&second_one = l.fresh();
    ASSERT_EQ(le_clientes(destination.c_str(), second_one), resultado_carga::carregado);
    EXPECT_EQ(snapshots(second_one), snapshots(first_one));
    // Saved again over itself, the file does not change.
    ASSERT_EQ(grava_clientes(destination.c_str(), second_one), resultado_gravacao::gravado);
    EXPECT_EQ(read_bytes<bytes>(destination), gravado);
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"origem.txt", "clientes.txt"}));
}

TEST(Saving, EmptyListGivesAnEmptyFile) {
    TempDir dir;
    const std::string path = dir / "clientes.txt";
    write_bytes(path, bytes(144, 'x'));
    ASSERT_EQ(grava_clientes(path.c_str(), nullptr), resultado_gravacao::gravado);
    EXPECT_EQ(fs::file_size(path), 0u);
}

int code_of(resultado_gravacao r) {
    return static_cast<int>(r);
}

TEST(Saving, WriteFailureLeavesTheFormerFileWhole) {
    const rlim_t new_size = 50 * tamanho_imagem;
    const struct {
        rlim_t limit;
        resultado_gravacao expected;
    } cases[] = {{0, resultado_gravacao::erro_gravacao},
                 {1, resultado_gravacao::erro_gravacao},
                 {tamanho_imagem, resultado_gravacao::erro_gravacao},
                 {new_size - 1, resultado_gravacao::erro_gravacao},
                 {new_size, resultado_gravacao::gravado}};
    for (const auto &c : cases) {
        TempDir dir;
        const std::string path = dir / "clientes.txt";
        const NumberedClients former_clients(3, "antigo");
        const bytes former = images_of(former_clients.head);
        write_bytes(path, former);
        NumberedClients clients(50);
        cli *&fresh = clients.head;
        const int status = in_child_process([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, c.limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 101;
            }
            return code_of(grava_clientes(path.c_str(), fresh));
        });
        EXPECT_EQ(status, code_of(c.expected)) << "limit " << c.limit;
        const bool saved = c.expected == resultado_gravacao::gravado;
        EXPECT_EQ(read_bytes<bytes>(path), saved ? images_of(fresh) : former)
            << "limit " << c.limit;
        EXPECT_EQ(dir.entries(), std::set<std::string>{"clientes.txt"}) << "limit " << c.limit;
    }
}

// The errno a failed save gives its caller, to say why: the step's own, or
// none when the file was no longer the one the load saw.
TEST(Saving, ReportsTheErrnoOfTheStepThatFailed) {
    const struct {
        const char *name;
        void (*after_load)(const std::string &path);
        rlim_t size_limit; // RLIM_INFINITY: no limit
        resultado_gravacao result;
        int error;
    } cases[] = {
        {"saved", [](const std::string &) {}, RLIM_INFINITY, resultado_gravacao::gravado, 0},
        {"directory_there", [](const std::string &p) { mkdir(p.c_str(), 0700); }, RLIM_INFINITY,
         resultado_gravacao::erro_abertura, EISDIR},
        {"created_meanwhile", [](const std::string &p) { write_bytes(p, "theirs"); }, RLIM_INFINITY,
         resultado_gravacao::erro_gravacao, 0},
        {"write_refused", [](const std::string &) {}, 1, resultado_gravacao::erro_gravacao, EFBIG},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const std::string path = dir / "clientes.txt";
        cli *nothing = nullptr;
        estado_carga load;
        ASSERT_EQ(le_clientes(path.c_str(), nothing, load), resultado_carga::sem_arquivo);
        c.after_load(path);
        NumberedClients clients(3);
        // Result and errno packed in the child's status.
        const int status = in_child_process([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.size_limit, c.size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 255;
            }
            int error = -1;
            const resultado_gravacao result =
                grava_clientes(path.c_str(), clients.head, load, error);
            return code_of(result) * 64 + error;
        });
        EXPECT_EQ(status, code_of(c.result) * 64 + c.error) << c.name;
    }
}

TEST(Saving, NewFileIsCreatedWithMode0600) {
    TempDir dir;
    const std::string path = dir / "clientes.txt";
    const mode_t old_umask = umask(0);
    NumberedClients clients(2);
    const auto result = grava_clientes(path.c_str(), clients.head);
    umask(old_umask);
    ASSERT_EQ(result, resultado_gravacao::gravado);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(read_bytes<bytes>(path).size(), 2 * tamanho_imagem);
}

TEST(Saving, ExistingFileKeepsItsMode) {
    for (mode_t mode : {0644, 0640, 0604, 0666, 0600, 0660}) {
        TempDir dir;
        const std::string path = dir / "clientes.txt";
        write_bytes(path, bytes(10, 'x'));
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        NumberedClients clients(2);
        cli *&ini = clients.head;
        ASSERT_EQ(grava_clientes(path.c_str(), ini), resultado_gravacao::gravado);
        EXPECT_EQ(mode_of(path), mode);
        EXPECT_EQ(read_bytes<bytes>(path), images_of(ini));
    }
}

bool is_link(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(Saving, SymlinkReplacesTheFileItPointsTo) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "dados").c_str(), 0700), 0);
    const std::string target = dir / "dados/real.bin";
    write_bytes(target, bytes(100, 'x'));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // A chain: clientes.txt -> meio -> dados/real.bin, both relative.
    ASSERT_EQ(symlink("dados/real.bin", (dir / "meio").c_str()), 0);
    ASSERT_EQ(symlink("meio", (dir / "clientes.txt").c_str()), 0);
    NumberedClients clients(4);
    cli *&ini = clients.head;
    ASSERT_EQ(grava_clientes((dir / "clientes.txt").c_str(), ini), resultado_gravacao::gravado);
    EXPECT_TRUE(is_link(dir / "clientes.txt"));
    EXPECT_TRUE(is_link(dir / "meio"));
    EXPECT_EQ(read_bytes<bytes>(target), images_of(ini));
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"clientes.txt", "meio", "dados"}));
    EXPECT_EQ(dir.entries("dados"), std::set<std::string>{"real.bin"});
}

TEST(Saving, DanglingSymlinkCreatesTheFile) {
    TempDir dir;
    ASSERT_EQ(symlink((dir / "real.bin").c_str(), (dir / "clientes.txt").c_str()), 0);
    NumberedClients clients(1);
    cli *&ini = clients.head;
    ASSERT_EQ(grava_clientes((dir / "clientes.txt").c_str(), ini), resultado_gravacao::gravado);
    EXPECT_TRUE(is_link(dir / "clientes.txt"));
    EXPECT_EQ(read_bytes<bytes>(dir / "real.bin"), images_of(ini));
    EXPECT_EQ(mode_of(dir / "real.bin"), 0600u);
}

TEST(Saving, DirectoryNamedLikeTheFileIsRefused) {
    TempDir dir;
    const std::string path = dir / "clientes.txt";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    NumberedClients clients(2);
    EXPECT_EQ(grava_clientes(path.c_str(), clients.head), resultado_gravacao::erro_abertura);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
    EXPECT_EQ(dir.entries(), std::set<std::string>{"clientes.txt"});
}

TEST(Saving, ReadOnlyFileIsRefusedAndLeftAsItWas) {
    TempDir dir;
    const std::string path = dir / "clientes.txt";
    const bytes former(144, 'x');
    write_bytes(path, former);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    NumberedClients clients(2);
    cli *&ini = clients.head;
    const int status =
        in_child_process([&] { return code_of(grava_clientes(path.c_str(), ini)); }, true);
    EXPECT_EQ(status, code_of(resultado_gravacao::erro_abertura));
    EXPECT_EQ(read_bytes<bytes>(path), former);
    EXPECT_EQ(dir.entries(), std::set<std::string>{"clientes.txt"});
}

TEST(Saving, UnwritableDirectoryRewritesTheFileInPlace) {
    TempDir dir;
    const std::string path = dir / "clientes.txt";
    write_bytes(path, bytes(10 * tamanho_imagem, 'x'));
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    NumberedClients clients(3);
    cli *&ini = clients.head;
    const int status =
        in_child_process([&] { return code_of(grava_clientes(path.c_str(), ini)); }, true);
    EXPECT_EQ(status, code_of(resultado_gravacao::gravado));
    // The longer former content is cut to the new one.
    EXPECT_EQ(read_bytes<bytes>(path), images_of(ini));
    EXPECT_EQ(mode_of(path), 0666u);
    EXPECT_EQ(dir.entries(), std::set<std::string>{"clientes.txt"});
}

// ---- The save's check of the file, and reads and storage failing ----------

int code_of(resultado_carga r) {
    return static_cast<int>(r);
}

// An outcome and its errno in one exit status.
int packed(int code, int error) {
    return code * 64 + error;
}

// The register each of these tests starts from: two clients, mode 0666, so
// that the user nobody may rewrite it in place.
bytes former_register() {
    const NumberedClients former(2, "antigo");
    return images_of(former.head);
}

// As many bytes, other clients.
bytes other_register() {
    const NumberedClients other(2, "outro");
    return images_of(other.head);
}

// Writes the former register at `file`, mode 0666, and loads it into a fresh
// list of `l`, with what the load saw in `load`.
void load_former_register(const std::string &file, Lists &l, estado_carga &load) {
    write_bytes(file, former_register());
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(le_clientes(file.c_str(), l.fresh(), load), resultado_carga::carregado);
}

// Saves `list` over `file` after `load` in a child process and gives the
// outcome and errno packed. Through a new file beside it, or, `in_place`, as
// the user nobody in a directory they may not write, so that the file is
// rewritten where it stands.
int packed_save(const TempDir &dir, const std::string &file, const cli *list,
                const estado_carga &load, bool in_place) {
    EXPECT_EQ(chmod(dir.path().c_str(), in_place ? 0555 : 0700), 0);
    const int status = in_child_process(
        [&] {
            int error = -1;
            const resultado_gravacao result = grava_clientes(file.c_str(), list, load, error);
            return packed(code_of(result), error);
        },
        in_place);
    EXPECT_EQ(chmod(dir.path().c_str(), 0700), 0);
    return status;
}

const char *path_name(bool in_place) {
    return in_place ? "in place" : "new file";
}

// Each way the file found at the save can differ from what the load saw, or
// match it, on both paths of the save: saved, the file holds the new list
// and nothing else (in place, from its first byte); refused, it holds what
// was there, with errno 0, and nothing is left beside it. The load's times
// are set to the file's as found, then moved where a row says.
TEST(IdentityCheck, SavesOverTheFileTheLoadSawAndNoOther) {
    const struct {
        const char *name;
        bool other_bytes; // the file rewritten, same size, other clients
        bool recent;      // the load was close to the file's last change
        void (*seen)(estado_carga &load);
        bool saved;
    } cases[] = {
        // Not recent and nothing moved: taken as read, never read again; so
        // other bytes under the very same times are not seen.
        {"old_load_nothing_moved", false, false, [](estado_carga &) {}, true},
        {"old_load_nothing_moved_other_bytes", true, false, [](estado_carga &) {}, true},
        // Anything moved, or a recent load: the content decides.
        {"old_load_size_at_open_differs", false, false,
         [](estado_carga &l) { l.tamanho -= tamanho_imagem; }, true},
        {"old_load_size_at_open_differs_other_bytes", true, false,
         [](estado_carga &l) { l.tamanho -= tamanho_imagem; }, false},
        {"old_load_mtime_differs", false, false,
         [](estado_carga &l) { l.modificacao.tv_nsec ^= 1; }, true},
        {"old_load_mtime_differs_other_bytes", true, false,
         [](estado_carga &l) { l.modificacao.tv_nsec ^= 1; }, false},
        {"old_load_ctime_differs", false, false, [](estado_carga &l) { l.mudanca.tv_nsec ^= 1; },
         true},
        {"old_load_ctime_differs_other_bytes", true, false,
         [](estado_carga &l) { l.mudanca.tv_nsec ^= 1; }, false},
        {"recent_load", false, true, [](estado_carga &) {}, true},
        {"recent_load_other_bytes", true, true, [](estado_carga &) {}, false},
        // Not the file the load read whole: refused before any reading.
        {"load_not_read_to_the_end", false, true, [](estado_carga &l) { l.lido_ate_o_fim = false; },
         false},
        {"other_device", false, true, [](estado_carga &l) { l.dispositivo ^= 1; }, false},
        {"other_inode", false, true, [](estado_carga &l) { l.inode ^= 1; }, false},
        {"other_size_than_was_read", false, true,
         [](estado_carga &l) { l.lidos += tamanho_imagem; }, false},
    };
    for (const auto &c : cases) {
        for (const bool in_place : {false, true}) {
            TempDir dir;
            const std::string file = dir / "clientes.txt";
            Lists l;
            estado_carga load;
            ASSERT_NO_FATAL_FAILURE(load_former_register(file, l, load));
            if (c.other_bytes) {
                write_bytes(file, other_register());
            }
            struct stat now {};
            ASSERT_EQ(stat(file.c_str(), &now), 0);
            load.modificacao = now.st_mtim;
            load.mudanca = now.st_ctim;
            load.recente = c.recent;
            c.seen(load);
            const bytes found = read_bytes<bytes>(file);
            NumberedClients list(3);
            EXPECT_EQ(packed_save(dir, file, list.head, load, in_place),
                      packed(code_of(c.saved ? resultado_gravacao::gravado
                                             : resultado_gravacao::erro_gravacao),
                             0))
                << c.name << ", " << path_name(in_place);
            EXPECT_EQ(read_bytes<bytes>(file), c.saved ? images_of(list.head) : found)
                << c.name << ", " << path_name(in_place);
            EXPECT_EQ(dir.entries(), std::set<std::string>{"clientes.txt"})
                << c.name << ", " << path_name(in_place);
        }
    }
}

// Requests of at least this many bytes to the non-throwing operator new fail
// while it is not 0 (see the replacement after this namespace).
std::size_t nothrow_refused_from = 0;

// While alive, no block for the load's reader or the save's writer (about
// 128 KiB each) can be had; a record (80 bytes) still can.
struct NoBlockStorage {
    NoBlockStorage() { nothrow_refused_from = tamanho_bloco; }
    ~NoBlockStorage() { nothrow_refused_from = 0; }
    NoBlockStorage(const NoBlockStorage &) = delete;
    NoBlockStorage &operator=(const NoBlockStorage &) = delete;
};

// Without storage for a block of images the load keeps nothing, and the save
// writes nothing, whether it needed the block to read the file again or to
// write: each with ENOMEM, the register and its directory left as they were.
TEST(OutOfStorage, NoBlockForReadingOrWritingChangesNothing) {
    {
        TempDir dir;
        const std::string file = dir / "clientes.txt";
        write_bytes(file, former_register());
        cli *list = nullptr;
        estado_carga load;
        resultado_carga result{};
        {
            const NoBlockStorage no_block;
            result = le_clientes(file.c_str(), list, load);
        }
        EXPECT_EQ(result, resultado_carga::sem_memoria);
        EXPECT_EQ(load.erro, ENOMEM);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(load.lidos, 0);
        EXPECT_FALSE(load.lido_ate_o_fim);
        EXPECT_EQ(read_bytes<bytes>(file), former_register());
        desaloca_tudo(list);
    }
    const struct {
        const char *name;
        bool recent; // the file is read again before the writing
    } saves[] = {{"reading_again", true}, {"writing", false}};
    for (const auto &c : saves) {
        for (const bool in_place : {false, true}) {
            TempDir dir;
            const std::string file = dir / "clientes.txt";
            Lists l;
            estado_carga load;
            ASSERT_NO_FATAL_FAILURE(load_former_register(file, l, load));
            load.recente = c.recent;
            NumberedClients list(3);
            int status = 0;
            {
                const NoBlockStorage no_block;
                status = packed_save(dir, file, list.head, load, in_place);
            }
            EXPECT_EQ(status, packed(code_of(resultado_gravacao::erro_gravacao), ENOMEM))
                << c.name << ", " << path_name(in_place);
            EXPECT_EQ(read_bytes<bytes>(file), former_register())
                << c.name << ", " << path_name(in_place);
            EXPECT_EQ(dir.entries(), std::set<std::string>{"clientes.txt"})
                << c.name << ", " << path_name(in_place);
        }
    }
}

// The size of the address space in use, from /proc/self/statm.
rlim_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// A register far larger than the memory left: the storage for its records
// cannot even be set aside, so no record is read, and the load says so.
TEST(OutOfStorage, NoRoomToSetAsideStorageForTheRecordsReadsNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's runtime needs more address space than a limit leaves";
#endif
    TempDir dir;
    const std::string file = dir / "clientes.txt";
    write_bytes(file, "");
    // 16 Mi images, 128 MiB of pointers alone, and not one block of disk.
    const off_t size = static_cast<off_t>(tamanho_imagem) << 24;
    ASSERT_EQ(truncate(file.c_str(), size), 0);
    const int status = in_child_process([&] {
        const rlim_t most = address_space_in_use() + (64u << 20);
        const rlimit limit{most, most};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            return 255;
        }
        cli *list = nullptr;
        estado_carga load;
        const resultado_carga result = le_clientes(file.c_str(), list, load);
        if (list != nullptr || load.lidos != 0) {
            return 254;
        }
        return packed(code_of(result), load.erro);
    });
    EXPECT_EQ(status, packed(code_of(resultado_carga::sem_memoria), ENOMEM));
    EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(size));
}

// The I/O fault shim (tests/faults/shim/io_fault.cpp) is preloaded into this
// program by ctest, idle until a test sets its variables.
bool fault_shim_preloaded() {
    const char *preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "io_fault") != nullptr;
}

// In this process only (a child's): the second read of a regular file from
// now fails with `error` without being made.
void second_read_fails(const char *error) {
    setenv("FALHA_OPERACOES", "read", 1);
    setenv("FALHA_NA", "2", 1);
    setenv("FALHA_ACAO", error, 1);
}

// A read interrupted by a signal is made again. A read that fails, after a
// first block was read, leaves the load with no list (`ilegivel`) and refuses
// the save, with the read's errno; the register and its directory are left
// as they were.
TEST(FailingRead, InterruptedIsMadeAgainFailedChangesNothing) {
    if (!fault_shim_preloaded()) {
        GTEST_SKIP() << "needs the I/O fault shim preloaded, as ctest does";
    }
    // More than one block, so that the second read falls within the file.
    const NumberedClients former(2000, "antigo");
    const bytes former_bytes = images_of(former.head);
    ASSERT_GT(former_bytes.size(), tamanho_bloco);
    const struct {
        const char *action;
        resultado_carga load;
        resultado_gravacao save;
        int error;
    } cases[] = {
        {"EINTR", resultado_carga::carregado, resultado_gravacao::gravado, 0},
        {"EIO", resultado_carga::ilegivel, resultado_gravacao::erro_gravacao, EIO},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const std::string file = dir / "clientes.txt";
        write_bytes(file, former_bytes);
        ASSERT_EQ(chmod(file.c_str(), 0666), 0);
        const int loaded = in_child_process([&] {
            second_read_fails(c.action);
            cli *list = nullptr;
            estado_carga load;
            const resultado_carga result = le_clientes(file.c_str(), list, load);
            const bool whole = snapshots(list) == snapshots(former.head) &&
                               load.lidos == static_cast<off_t>(former_bytes.size());
            desaloca_tudo(list);
            if (result == resultado_carga::carregado ? !whole : list != nullptr) {
                return 255;
            }
            return packed(code_of(result), load.erro);
        });
        EXPECT_EQ(loaded, packed(code_of(c.load), c.error)) << c.action << ", load";
        EXPECT_EQ(read_bytes<bytes>(file), former_bytes) << c.action << ", load";

        // A recent load: the save reads the file again.
        for (const bool in_place : {false, true}) {
            write_bytes(file, former_bytes);
            Lists l;
            estado_carga load;
            ASSERT_EQ(le_clientes(file.c_str(), l.fresh(), load), resultado_carga::carregado);
            load.recente = true;
            NumberedClients list(3);
            EXPECT_EQ(chmod(dir.path().c_str(), in_place ? 0555 : 0700), 0);
            const int saved = in_child_process(
                [&] {
                    second_read_fails(c.action);
                    int error = -1;
                    const resultado_gravacao result =
                        grava_clientes(file.c_str(), list.head, load, error);
                    return packed(code_of(result), error);
                },
                in_place);
            EXPECT_EQ(chmod(dir.path().c_str(), 0700), 0);
            EXPECT_EQ(saved, packed(code_of(c.save), c.error))
                << c.action << ", " << path_name(in_place);
            EXPECT_EQ(read_bytes<bytes>(file),
                      c.save == resultado_gravacao::gravado ? images_of(list.head) : former_bytes)
                << c.action << ", " << path_name(in_place);
            EXPECT_EQ(dir.entries(), std::set<std::string>{"clientes.txt"})
                << c.action << ", " << path_name(in_place);
        }
    }
}

} // namespace

// The test program's own non-throwing operator new, which the library's
// `new (std::nothrow)` calls: the storage of the throwing one, null for its
// bad_alloc, as the default does; null also for the requests refused above.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    if (nothrow_refused_from != 0 && size >= nothrow_refused_from) {
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
