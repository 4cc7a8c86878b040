// Tests of the verified download (baixarVerificado) against the stand-in site over real TLS on loopback,
// reached through its proxy as a player behind HTTPS_PROXY would, into real files in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/permissoes_posix.hpp"
#include "../core/plantados.hpp"
#include "arquivos.hpp"
#include "atualizacao.hpp"
#include "constantes.hpp"
#include "site_comum.hpp"
#include "standin.hpp"

namespace brasaforte {
namespace {

using namespace std::chrono_literals;
using teste::escreverArquivo;
using teste::lerArquivo;

std::string urlOficial(std::string_view caminho) { return "https://" + std::string(dominioOficial) + std::string(caminho); }

using standin::sha256Gerado;

std::string gerado(std::int64_t n) {
  std::string s(static_cast<std::size_t>(n), '\0');
  for (std::int64_t i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = standin::byteGerado(i);
  return s;
}

std::string maiusculas(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Whether some open file description holds a flock(2) lock on `p` (read from /proc/locks, without
// taking the lock ourselves).
bool travado(const std::filesystem::path& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  std::string linha, sufixo = ":" + std::to_string(st.st_ino) + " ";
  while (std::getline(locks, linha))
    if (linha.find("FLOCK") != std::string::npos && linha.find(sufixo) != std::string::npos) return true;
  return false;
}

bool esperar(const std::function<bool()>& condicao) {
  for (int i = 0; i < 3000; ++i) {  // bounded, in case the download never starts
    if (condicao()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// A port on loopback where nothing listens.
int portaFechada() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

// ---- Child processes ---------------------------------------------------------------------------
// A download in another launcher process is this test program run again with only the test below, told
// what to do through the environment; it writes its outcome ("ok" or the error text) to descriptor 3.
// Running a fresh program, not a bare fork, gives the child an HTTP layer of its own.
constexpr const char* varUrl = "BRASAFORTE_TESTE_FILHO_URL";
constexpr const char* varDigest = "BRASAFORTE_TESTE_FILHO_DIGEST";
constexpr const char* varPath = "BRASAFORTE_TESTE_FILHO_PATH";

TEST(BaixarProcessoFilho, DownloadsWhatTheParentAsks) {
  const char* url = std::getenv(varUrl);
  if (url == nullptr) GTEST_SKIP() << "only run as the child of another test";
  auto r = baixarVerificado(clienteHttp(limiteHttp), url, std::getenv(varDigest), std::getenv(varPath));
  std::string saida = r ? "ok" : r.error();
  ASSERT_EQ(::write(3, saida.data(), saida.size()), static_cast<ssize_t>(saida.size()));
}

struct filho {
  pid_t pid = -1;
  int leitura = -1;
  std::shared_ptr<teste::pastaTemporaria> copias;  // what the child runs from, when it is another user
};

// Starts the child download; `ninguem`: as uid/gid 65534; `limiteArquivo` > 0: files it writes may not
// grow past that many bytes (RLIMIT_FSIZE), so that writing fails as on a full disk.
filho iniciarFilho(const std::string& url, const std::string& digest, const std::filesystem::path& path,
                   bool ninguem, rlim_t limiteArquivo = 0) {
  int tubo[2];
  if (::pipe(tubo) != 0) return {};
  std::string programa = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filtro = "--gtest_filter=BaixarProcessoFilho.*";
  std::vector<std::string> ambiente;
  for (char** e = environ; *e != nullptr; ++e) ambiente.emplace_back(*e);
  std::shared_ptr<teste::pastaTemporaria> copias;
  if (ninguem) {
    // The build may lie in a folder only we can enter: the other user runs a copy of this program, with
    // a copy of the certificates, from a folder it can reach.
    copias = std::make_shared<teste::pastaTemporaria>();
    std::filesystem::permissions(copias->caminho(), std::filesystem::perms(0755));
    teste::copiarParaTodos(programa, *copias / "testes_rede");
    teste::copiarParaTodos(std::filesystem::path(std::string(caExtra)).parent_path(), *copias / "certificados");
    programa = (*copias / "testes_rede").string();
    ambiente.push_back(std::string(teste::varCaCopiada) + "=" + (*copias / "certificados" / "ca-extra.pem").string());
    // A sanitizer that cannot read its suppressions file stops the program at once: those go too.
    int n = 0;
    for (auto& e : ambiente) {
      const auto de = e.find("suppressions=");
      if (de != std::string::npos && e.find("_OPTIONS=") < de) {
        const auto ate = std::min(e.find(':', de), e.size());
        const std::string original = e.substr(de + 13, ate - de - 13);
        const auto copia = *copias / ("supressoes-" + std::to_string(n++));
        if (std::filesystem::is_regular_file(original)) teste::copiarParaTodos(original, copia);
        e.replace(de + 13, ate - de - 13, copia.string());
      }
    }
  }
  ambiente.push_back(std::string(varUrl) + "=" + url);
  ambiente.push_back(std::string(varDigest) + "=" + digest);
  ambiente.push_back(std::string(varPath) + "=" + path.string());
  std::vector<char*> envp;
  for (auto& e : ambiente) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {programa.data(), filtro.data(), nullptr};

  pid_t pid = ::fork();
  if (pid == 0) {  // only async-signal-safe calls until exec
    int nulo = ::open("/dev/null", O_RDWR);
    ::dup2(tubo[1], 3);
    ::dup2(nulo, 1);
    ::dup2(nulo, 2);
    if (limiteArquivo > 0) {
      rlimit l{limiteArquivo, limiteArquivo};
      ::signal(SIGXFSZ, SIG_IGN);  // kept across exec: a write past the limit fails with EFBIG
      if (::setrlimit(RLIMIT_FSIZE, &l) != 0) ::_exit(102);
    }
    if (ninguem && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    ::execve(programa.c_str(), argv, envp.data());
    ::_exit(101);
  }
  ::close(tubo[1]);
  return {pid, tubo[0], std::move(copias)};
}

// Waits for the child and returns what it wrote.
std::string resultadoDoFilho(filho f) {
  std::string saida;
  char buf[512];
  ssize_t n;
  while ((n = ::read(f.leitura, buf, sizeof buf)) > 0) saida.append(buf, static_cast<std::size_t>(n));
  ::close(f.leitura);
  int estado = 0;
  ::waitpid(f.pid, &estado, 0);
  if (saida.empty()) return "<o processo filho não respondeu: " + std::to_string(estado) + ">";
  return saida;
}

// ---- The tests -----------------------------------------------------------------------------------

class Baixar : public ::testing::Test {
 protected:
  void SetUp() override { novo = pasta / "brasaforte.new"; }

  standin::site* site_ = &teste::siteComum();
  clienteHttp cliente{limiteHttp};
  teste::pastaTemporaria pasta;
  std::filesystem::path novo;
};

TEST_F(Baixar, KeepsAVerifiedFileWithTheExecutablesPermissionBits) {
  // Sizes around the writer's 1 MiB blocks: whole blocks go out as direct writes, the tail normally.
  const std::int64_t mib = 1024 * 1024;
  for (std::int64_t tamanho : {std::int64_t{0}, std::int64_t{100000}, mib, 3 * mib + 17}) {
    SCOPED_TRACE(tamanho);
    // An empty body as a fixed answer: the stand-in's generated bodies need at least one byte.
    site_->definir("/baixar/ok", tamanho == 0 ? standin::fixa(200, "", "application/octet-stream")
                                              : standin::gerada(tamanho));
    auto r = baixarVerificado(cliente, urlOficial("/baixar/ok"), sha256Gerado(tamanho), novo);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(lerArquivo(novo) == gerado(tamanho)) << std::filesystem::file_size(novo) << " bytes";
    EXPECT_EQ(teste::modoDe(novo), *modoDoExecutavel());
    EXPECT_TRUE(teste::executavel(novo));
  }
}

// The verified file comes back open for the format check and the swap: whatever the writer did for speed,
// the handle reads like any other, at a whole number of its blocks and one byte either side.
TEST_F(Baixar, TheVerifiedFileReadsThroughItsHandleWhateverItsSize) {
  const std::int64_t mib = 1024 * 1024;
  for (std::int64_t tamanho : {mib - 1, mib, mib + 1, 2 * mib - 1, 2 * mib, 2 * mib + 1}) {
    SCOPED_TRACE(tamanho);
    site_->definir("/baixar/blocos", standin::gerada(tamanho));
    auto r = baixarVerificado(cliente, urlOficial("/baixar/blocos"), sha256Gerado(tamanho), novo);
    ASSERT_TRUE(r) << r.error();
    const auto inicio = r->lerInicio(64 * 1024 + 3);  // neither the length nor the buffer aligned
    ASSERT_TRUE(inicio) << inicio.error();
    EXPECT_TRUE(*inicio == gerado(64 * 1024 + 3));
    EXPECT_TRUE(r->escrever("x")) << "the handle refuses a plain write";
  }
}

TEST_F(Baixar, AcceptsTheDigestInCapitalsAndReplacesAnOlderFile) {
  escreverArquivo(novo, std::string(300000, 'x'));  // left by a download that died midway
  site_->definir("/baixar/ok", standin::gerada(1000));
  auto r = baixarVerificado(cliente, urlOficial("/baixar/ok"), maiusculas(sha256Gerado(1000)), novo);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(lerArquivo(novo) == gerado(1000));
}

TEST_F(Baixar, RefusedDownloadsLeaveNoFile) {
  struct {
    const char* nome;
    standin::resposta resposta;
    std::string digest;
    std::string erro;  // "" = any error text
  } casos[] = {
      {"digest diferente", standin::gerada(5000), sha256Gerado(4999), "SHA-256 não confere: download descartado"},
      {"digest que não é hexadecimal", standin::gerada(10), std::string(64, 'z'), "SHA-256 não confere: download descartado"},
      {"corpo vazio", standin::fixa(200, "", "application/octet-stream"), sha256Gerado(1), "SHA-256 não confere: download descartado"},
      {"corpo truncado", standin::truncada(300000, 100000), sha256Gerado(300000), ""},
      {"conexão cortada", standin::cortada(300000, 100000), sha256Gerado(300000), ""},
  };
  for (auto& c : casos) {
    SCOPED_TRACE(c.nome);
    site_->definir("/baixar/ruim", c.resposta);
    auto r = baixarVerificado(cliente, urlOficial("/baixar/ruim"), c.digest, novo);
    ASSERT_FALSE(r);
    if (!c.erro.empty()) {
      EXPECT_EQ(r.error(), c.erro);
    }
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(r.error().find('\n'), std::string::npos) << r.error();
    EXPECT_FALSE(std::filesystem::exists(novo));
  }
}

TEST_F(Baixar, StatusOtherThan200LeavesAnExistingFileAsItWas) {
  for (int status : {404, 204, 500}) {
    SCOPED_TRACE(status);
    escreverArquivo(novo, "de antes", 0600);
    site_->definir("/baixar/status", standin::fixa(status, status == 204 ? "" : "não"));
    auto r = baixarVerificado(cliente, urlOficial("/baixar/status"), sha256Gerado(3), novo);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "HTTP " + std::to_string(status));
    EXPECT_EQ(lerArquivo(novo), "de antes");
    EXPECT_EQ(teste::modoDe(novo), 0600u);
  }
}

TEST_F(Baixar, TransportFailureIsReturnedAndCreatesNoFile) {
  auto url = "https://127.0.0.1:" + std::to_string(portaFechada()) + "/novo";
  auto r = baixarVerificado(cliente, url, sha256Gerado(3), novo);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().find('\n'), std::string::npos) << r.error();
  EXPECT_FALSE(std::filesystem::exists(novo));
}

TEST_F(Baixar, AcceptsExactlyTheLimitAndRefusesOneByteMore) {
  site_->definir("/baixar/limite", standin::gerada(limiteDownload));
  {
    auto r = baixarVerificado(cliente, urlOficial("/baixar/limite"), sha256Gerado(limiteDownload), novo);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(std::filesystem::file_size(novo), static_cast<std::uintmax_t>(limiteDownload));
  }  // the verified file is held until the swap: let it go

  // The right digest of the longer body: the size check comes first.
  site_->definir("/baixar/grande", standin::gerada(limiteDownload + 1));
  auto r = baixarVerificado(cliente, urlOficial("/baixar/grande"), sha256Gerado(limiteDownload + 1), novo);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "arquivo grande demais");
  EXPECT_FALSE(std::filesystem::exists(novo));
}

// The update as the job runs it (download, then swap) with something planted at `.new` by someone who can
// write the executable's folder. Whatever the digest, the player's file keeps its bytes, and the
// executable is afterwards a regular file holding either the verified download or its old bytes.
TEST_F(Baixar, UpdateNeverWritesThroughWhatWasPlantedAtNew) {
  const std::string velhoExe = "#!/bin/sh\necho velho\n";
  site_->definir("/baixar/ok", standin::gerada(300000));
  std::vector<teste::plantado> casos(std::begin(teste::plantados), std::end(teste::plantados));
  casos.push_back({"pasta com conteúdo", [](const auto&, const auto& p) {
                     std::filesystem::create_directory(p);
                     escreverArquivo(p / "carta.txt", teste::bytesDoJogador);
                     return p / "carta.txt";
                   }});
  for (const auto& c : casos) {
    for (bool digestCerto : {true, false}) {
      SCOPED_TRACE(std::string(c.nome) + (digestCerto ? ", digest certo" : ", digest errado"));
      teste::pastaTemporaria instalacao;
      auto exe = instalacao / "brasaforte";
      auto novoExe = instalacao / "brasaforte.new";
      escreverArquivo(exe, velhoExe, 0755);
      auto doJogador = c.preparar(instalacao, novoExe);

      auto baixado = baixarVerificado(cliente, urlOficial("/baixar/ok"), digestCerto ? sha256Gerado(300000) : sha256Gerado(1), novoExe);
      resultado<void> trocado = baixado ? substituirExe(exe, std::move(*baixado)) : falha(baixado.error());

      if (!doJogador.empty()) {
        EXPECT_EQ(lerArquivo(doJogador), teste::bytesDoJogador);
      }
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(exe)));
      bool pastaCheia = std::string_view(c.nome) == "pasta com conteúdo";
      if (digestCerto && !pastaCheia) {
        ASSERT_TRUE(trocado) << trocado.error();
        EXPECT_TRUE(lerArquivo(exe) == gerado(300000));
        EXPECT_EQ(std::filesystem::hard_link_count(exe), 1u);
      } else {
        ASSERT_FALSE(trocado);
        EXPECT_EQ(trocado.error(), pastaCheia ? "erro ao criar " + novoExe.string() + ": é uma pasta"
                                              : "SHA-256 não confere: download descartado");
        EXPECT_EQ(lerArquivo(exe), velhoExe);
      }
    }
  }
}

TEST_F(Baixar, FolderThatCannotBeWrittenGivesAnErrorAndLeavesNothing) {
  site_->definir("/baixar/ok", standin::gerada(1000));
  auto pastaFechada = pasta / "fechada";
  std::filesystem::create_directory(pastaFechada);
  auto alvo = pastaFechada / "brasaforte.new";
  std::string erro;
  if (teste::somosRoot()) {
    // Root ignores permission bits: download as another user into root's 0755 folder.
    std::filesystem::permissions(pasta.caminho(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                      std::filesystem::perms::others_exec);
    std::filesystem::permissions(pastaFechada, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                   std::filesystem::perms::others_exec);
    erro = resultadoDoFilho(iniciarFilho(urlOficial("/baixar/ok"), sha256Gerado(1000), alvo, true));
  } else {
    std::filesystem::permissions(pastaFechada, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto r = baixarVerificado(cliente, urlOficial("/baixar/ok"), sha256Gerado(1000), alvo);
    erro = r ? "ok" : r.error();
  }
  EXPECT_NE(erro.find("permissão negada"), std::string::npos) << erro;
  EXPECT_NE(erro.find(alvo.string()), std::string::npos) << erro;
  EXPECT_FALSE(std::filesystem::exists(alvo));
}

TEST_F(Baixar, WriteErrorIsReportedAndTheFileDeleted) {
  site_->definir("/baixar/grande", standin::gerada(5 * 1024 * 1024));
  auto erro = resultadoDoFilho(iniciarFilho(urlOficial("/baixar/grande"), sha256Gerado(5 * 1024 * 1024), novo, false,
                                            1024 * 1024));
  EXPECT_EQ(erro, "erro ao gravar " + novo.string() + ": arquivo grande demais para o sistema de arquivos");
  EXPECT_FALSE(std::filesystem::exists(novo));
}

// What the progress callback hears: a slow body with its length, a gzip body (whose wire length is not
// the file's), and a body cut short (whose last byte never arrives).
TEST_F(Baixar, ReportsProgressUpToTheLastByteWithTheAnnouncedTotal) {
  const std::string lento = gerado(400 * 20);
  const std::string comprimido = gerado(300000);
  struct {
    const char* nome;
    standin::resposta resposta;
    std::string digest;
    std::int64_t total;  // what every report carries
    std::int64_t final;  // the last report's count; -1: no report for the last byte
  } casos[] = {
      {"corpo lento com tamanho", standin::lenta(lento, 400, 30ms), standin::sha256Hex(lento), 8000, 8000},
      {"corpo gzip", standin::comGzip(comprimido, "application/octet-stream"), standin::sha256Hex(comprimido), -1, 300000},
      {"corpo truncado", standin::truncada(300000, 100000), sha256Gerado(300000), 300000, -1},
  };
  for (auto& c : casos) {
    SCOPED_TRACE(c.nome);
    site_->definir("/baixar/progresso", c.resposta);
    std::vector<std::pair<std::int64_t, std::int64_t>> ouvidos;
    auto r = baixarVerificado(cliente, urlOficial("/baixar/progresso"), c.digest, novo,
                              [&](std::int64_t recebidos, std::int64_t total) { ouvidos.emplace_back(recebidos, total); });
    EXPECT_EQ(static_cast<bool>(r), c.final >= 0);
    ASSERT_FALSE(ouvidos.empty());
    for (std::size_t i = 0; i < ouvidos.size(); ++i) {
      EXPECT_EQ(ouvidos[i].second, c.total) << "relato " << i;
      if (i > 0) {
        EXPECT_GT(ouvidos[i].first, ouvidos[i - 1].first) << "relato " << i;
      }
    }
    if (c.final >= 0) {
      EXPECT_EQ(ouvidos.back().first, c.final);
      // The slow body comes in 20 pieces: the first piece is reported at once, long before the end.
      if (c.total > 0) {
        EXPECT_LT(ouvidos.front().first, c.final);
      }
    } else {
      EXPECT_LT(ouvidos.back().first, c.total);
    }
  }
}

// Two jobs on one `.new`: the first holds it with a slow body; the second, started meanwhile, must fail
// with the lock message and write nothing; the first then completes intact.
class BaixarConcorrente : public Baixar {
 protected:
  // `pedacos` pieces 50 ms apart: long enough for the second job to start while the first still runs.
  void iniciarPrimeiro(int pedacos = 60) {
    corpoLento = gerado(400 * pedacos);
    site_->definir("/baixar/lento", standin::lenta(corpoLento, 400, 50ms));
    site_->definir("/baixar/rapido", standin::gerada(2000));
    primeiro = std::thread([this] {
      auto r = baixarVerificado(cliente, urlOficial("/baixar/lento"), sha256Gerado(static_cast<std::int64_t>(corpoLento.size())), novo);
      resultadoPrimeiro = r ? "ok" : r.error();
    });
    ASSERT_TRUE(esperar([&] { return travado(novo); })) << "o primeiro download não começou";
  }
  void terminarPrimeiro() {
    primeiro.join();
    EXPECT_EQ(resultadoPrimeiro, "ok");
    EXPECT_TRUE(lerArquivo(novo) == corpoLento) << std::filesystem::file_size(novo) << " bytes";
  }
  void TearDown() override {
    if (primeiro.joinable()) primeiro.join();  // after a failed assertion
  }
  std::string corpoLento, resultadoPrimeiro;
  std::thread primeiro;
};

TEST_F(BaixarConcorrente, SecondJobInTheSameProcessFailsWithoutWriting) {
  iniciarPrimeiro();
  auto r = baixarVerificado(cliente, urlOficial("/baixar/rapido"), sha256Gerado(2000), novo);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), mensagemOcupado);
  EXPECT_TRUE(std::filesystem::exists(novo)) << "the loser deleted the winner's file";
  terminarPrimeiro();
}

TEST_F(BaixarConcorrente, SecondJobInAnotherProcessFailsWithoutWriting) {
  iniciarPrimeiro(200);  // 10 s: a fresh test program must start meanwhile, even under sanitizers
  EXPECT_EQ(resultadoDoFilho(iniciarFilho(urlOficial("/baixar/rapido"), sha256Gerado(2000), novo, false)), mensagemOcupado);
  EXPECT_TRUE(std::filesystem::exists(novo));
  terminarPrimeiro();
}

TEST_F(BaixarConcorrente, NextJobAfterTheFirstFinishedSucceeds) {
  iniciarPrimeiro();
  terminarPrimeiro();
  auto r = baixarVerificado(cliente, urlOficial("/baixar/rapido"), sha256Gerado(2000), novo);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(lerArquivo(novo) == gerado(2000));
}

}  // namespace
}  // namespace brasaforte
