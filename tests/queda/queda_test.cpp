// The self-update survives a kill at any instant. The real launcher (version 1.0.1) runs under Xvfb
// against the stand-in site, which offers version 1.0.2; strace follows it and sends it SIGKILL when one
// of its threads makes its N-th call of a file operation on the executable, `.new`, `.old` or their
// folder (-P keeps every other file and socket out of the count). The points are drawn at random from
// the download's block writes (by byte count) and from the steps of the swap, with a seed that is
// printed (BRASAFORTE_QUEDA_SEMENTE replays one run).
//
// After each kill: the executable's path holds the old or the new launcher, whole and executable. Then
// the launcher is started again, without strace: it must tidy `.old` away and finish the update (or,
// when the kill came after the swap, simply be the new version), with no `.new` left over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string_view>
#include <vector>

#include "apoio.hpp"
#include "constantes.hpp"
#include "processo_launcher.hpp"
#include "standin.hpp"

namespace brasaforte::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t blocoDownload = 1024 * 1024;  // the download's writer hands the file 1 MiB at a time
constexpr int pontosPadrao = 24;

// One place to die: strace's syscall set and which call of it (per thread) gets the signal.
struct ponto {
  std::string nome;
  std::string chamadas;  // "write", "rename,renameat,renameat2", ...
  int vez;
};

// The end of the download and the swap's steps, each a thread's first, second or third call of its kind
// (the download syncs `.new`; troca.cpp's order: sync `.new` again, link the executable to `.old`,
// rename `.new` over the executable, sync the folder), and the two tidying calls before the download:
// start-up deleting `.old`, the download setting the bits of the `.new` it has just created.
std::vector<ponto> passos() {
  return {
      {"início: apagar .old", "unlink,unlinkat", 1},
      {"download: permissões do .new recém-criado", "fchmod", 1},
      {"download: sincronizar .new", "fsync,fdatasync", 1},
      {"troca: sincronizar .new", "fsync,fdatasync", 2},
      {"troca: guardar .old", "link,linkat", 1},
      {"troca: renomear .new sobre o executável", "rename,renameat,renameat2", 1},
      {"troca: sincronizar a pasta", "fsync,fdatasync", 3},
  };
}

const std::string todasAsChamadas =
    "write,pwrite64,fchmod,fsync,fdatasync,link,linkat,rename,renameat,renameat2,unlink,unlinkat";

fs::path comSufixo(const fs::path& p, const char* sufixo) {
  auto c = p;
  c += sufixo;
  return c;
}

bool executavel(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) && ::access(p.c_str(), X_OK) == 0;
}

// The launcher that strace started, once it runs from `exe`. Not merely strace's first child: strace
// forks short-lived children of its own at start to probe what ptrace offers.
std::optional<pid_t> launcherSob(pid_t strace, const fs::path& exe) {
  std::optional<pid_t> achado;
  esperarAte([&] {
    for (pid_t p : processosDoExecutavel(exe)) {
      std::ifstream f("/proc/" + std::to_string(p) + "/stat");
      std::string linha;
      std::getline(f, linha);
      const auto fim = linha.rfind(')');
      if (fim != std::string::npos && fim + 4 < linha.size() &&
          std::strtol(linha.c_str() + fim + 4, nullptr, 10) == strace)
        achado = p;
    }
    return achado.has_value();
  });
  return achado;
}

// Whether one of `chamadas` ("write,pwrite64") was cut by the signal: the signal came at the chosen
// point, not from anything else. strace ends such a call with "= ?"; when another thread logged in the
// middle, it shows the call as "<unfinished ...>" and, the thread being dead, may never resume it.
// Every line is looked at, not only the last: other threads may log calls after the one that was hit.
bool mortoNaChamada(const fs::path& registro, const std::string& chamadas) {
  std::vector<std::string> nomes;
  for (std::size_t i = 0; i <= chamadas.size();) {
    const auto fim = std::min(chamadas.find(',', i), chamadas.size());
    nomes.push_back(chamadas.substr(i, fim - i));
    i = fim + 1;
  }
  auto termina = [](const std::string& l, std::string_view fim) {
    return l.size() >= fim.size() && l.compare(l.size() - fim.size(), fim.size(), fim) == 0;
  };
  std::ifstream f(registro);
  std::string linha;
  std::map<std::string, bool> pendente;  // by pid: a chosen call left unfinished
  while (std::getline(f, linha)) {
    const auto pid = linha.substr(0, linha.find(' '));
    bool escolhida = false, retomada = false;
    for (const auto& n : nomes) {
      escolhida = escolhida || linha.find(" " + n + "(") != std::string::npos;
      retomada = retomada || linha.find("<... " + n + " resumed>") != std::string::npos;
    }
    if ((escolhida || retomada) && termina(linha, "= ?")) return true;
    if (escolhida && termina(linha, "<unfinished ...>")) pendente[pid] = true;
    else if (retomada) pendente[pid] = false;
  }
  for (const auto& [pid, sim] : pendente)
    if (sim) return true;
  return false;
}

bool vivo(pid_t p) {
  std::ifstream f("/proc/" + std::to_string(p) + "/stat");
  std::string linha;
  if (!std::getline(f, linha)) return false;
  const auto fim = linha.rfind(')');
  return fim != std::string::npos && fim + 2 < linha.size() && linha[fim + 2] != 'Z' && linha[fim + 2] != 'X';
}

// The last system call in strace's log (the one that got the signal), without its pid.
std::string ultimaChamada(const fs::path& registro) {
  std::ifstream f(registro);
  std::string linha, ultima;
  while (std::getline(f, linha))
    if (linha.find("+++") == std::string::npos && linha.find("---") == std::string::npos) ultima = linha;
  return ultima;
}

class Queda : public ::testing::Test {
 protected:
  void SetUp() override {
    antigo_ = lerArquivo(BRASAFORTE_EXE_TESTE);
    novo_ = lerArquivo(BRASAFORTE_EXE_TESTE_NOVO);
    ASSERT_FALSE(antigo_.empty());
    ASSERT_FALSE(novo_.empty());
    ASSERT_NE(antigo_, novo_);
    const auto site = raiz_ / "site";
    escrever(site / "downloads" / "novo", novo_);
    escrever(site / "launcher" / "linux" / "versao.json",
             "{\"versao\": \"1.0.2\", \"url\": \"https://" + std::string(dominioOficial) +
                 "/downloads/novo\", \"sha256\": \"" + sha256Hex(novo_) + "\"}");
    escrever(site / "launcher" / "config.json", R"({"discord": "https://discord.gg/brasaforte"})");
    escrever(site / "noticias.json", "[]");
    escrever(site / "jogar" / "index.html", "<!doctype html><title>Brasaforte</title>\n");
    auto s = standin::site::iniciar({.pasta = site, .certificados = fs::path(caExtra).parent_path()});
    ASSERT_TRUE(s) << s.error();
    site_ = std::move(*s);
  }
  void TearDown() override {
    encerrarDescendentes();
    if (site_) site_->parar();
  }

  // The scene's environment, as tests/e2e gives it: only HTTPS_PROXY steers the launcher to the stand-in.
  partida partidaDe(const fs::path& exe, const fs::path& pasta) const {
    partida p{.exe = exe, .argumentos = {}, .ambiente = {}, .pasta = exe.parent_path(), .saida = pasta / "saida.txt"};
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY",
                          "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
      p.ambiente[v] = std::nullopt;
    p.ambiente["HTTPS_PROXY"] = site_->urlProxy();
    p.ambiente["LOCALAPPDATA"] = (pasta / "dados").string();
    p.ambiente["HOME"] = (pasta / "home").string();
    return p;
  }

  std::size_t pedidos(const std::string& caminho) const {
    auto r = site_->requisicoes();
    return static_cast<std::size_t>(std::count_if(r.begin(), r.end(), [&](auto& q) { return q.caminho == caminho; }));
  }

  // One kill and the start after it. Returns whether the executable's path was whole right after the kill.
  bool matarEm(const ponto& p) {
    pastaTemporaria pasta("brasaforte-queda");
    const fs::path exe = pasta / "bin" / "brasaforte";
    fs::create_directories(exe.parent_path());
    fs::create_directories(pasta / "dados");
    fs::create_directories(pasta / "home");
    fs::copy_file(BRASAFORTE_EXE_TESTE, exe);
    const fs::path novo = comSufixo(exe, ".new"), velho = comSufixo(exe, ".old");
    const fs::path registro = pasta / "strace.txt";

    {
      auto sob = partidaDe(exe, pasta.caminho());
      sob.exe = BRASAFORTE_STRACE;
      // Its log names each counted call with the path of its descriptors (-y); the last one is where it died.
      sob.argumentos = {"-f", "-qq", "-y", "-s", "0", "-o", registro.string(), "-P", exe.string(), "-P", novo.string(), "-P", velho.string(),
                        "-P", exe.parent_path().string(), "-e", "trace=" + todasAsChamadas,
                        "-e", "inject=" + p.chamadas + ":signal=SIGKILL:when=" + std::to_string(p.vez), "--", exe.string()};
      processoLauncher strace(sob);
      EXPECT_GT(strace.pid(), 0) << strace.erroAoIniciar();
      const auto launcher = launcherSob(strace.pid(), exe);
      EXPECT_TRUE(launcher) << "o strace não iniciou o launcher";
      if (!launcher) return false;
      // The guard covers a start, the download and the swap under ptrace; a point never reached ends here.
      EXPECT_TRUE(esperarAte([&] { return !vivo(*launcher); }, 2 * esperaMaxima))
          << "o launcher não morreu em " << p.nome << ": " << lerArquivo(pasta / "saida.txt");
      // strace writes the death ("+++ killed by SIGKILL +++") as it reaps the launcher, and ends once
      // the engine helpers it also traces are gone: killed before that, its log would lack the end.
      strace.esperarSaida(std::chrono::seconds(20));
    }  // strace and whatever the launcher had started (web engine helpers) go here
    encerrarDescendentes();

    const std::string agora = lerArquivo(exe);
    const bool eraAntigo = agora == antigo_, eraNovo = agora == novo_;
    const bool integro = (eraAntigo || eraNovo) && executavel(exe);
    std::printf("  %-48s executável %s; .new %s, .old %s\n", p.nome.c_str(),
                eraAntigo ? "antigo" : eraNovo ? "novo" : "QUEBRADO", fs::exists(novo) ? "presente" : "ausente",
                fs::exists(velho) ? "presente" : "ausente");
    const std::string ultima = ultimaChamada(registro);
    std::printf("    morto em: %s\n", ultima.c_str());

    std::fflush(stdout);
    EXPECT_TRUE(integro) << p.nome << ": " << exe << " não é um launcher inteiro e executável (" << agora.size()
                         << " bytes)";
    if (!integro) return false;
    EXPECT_TRUE(mortoNaChamada(registro, p.chamadas) && lerArquivo(registro).find("killed by SIGKILL") != std::string::npos)
        << p.nome << ": o launcher não morreu no ponto escolhido";

    // Started again, it must leave the path with the new launcher, running, and nothing else beside it.
    const auto manifestosAntes = pedidos("/launcher/linux/versao.json");
    processoLauncher depois(partidaDe(exe, pasta.caminho()));
    EXPECT_GT(depois.pid(), 0) << depois.erroAoIniciar();
    if (eraAntigo) {
      // The old launcher updates, starts the new one and ends.
      const auto fim = depois.esperarSaida();
      EXPECT_EQ(fim, std::optional<int>(0)) << p.nome << ": o launcher reaberto não se atualizou: "
                                            << lerArquivo(pasta / "saida.txt");
      EXPECT_TRUE(mesmoConteudo(exe, novo_)) << p.nome;
    }
    // The new launcher asks for the manifest, finds nothing newer, and has tidied `.old` away at its start.
    EXPECT_TRUE(esperarAte([&] { return pedidos("/launcher/linux/versao.json") >= manifestosAntes + (eraAntigo ? 2 : 1); }))
        << p.nome << ": o launcher novo não pediu o manifesto\n" << descreverFilhos();
    std::vector<pid_t> rodando;
    EXPECT_TRUE(esperarAte([&] {
      rodando = processosDoExecutavel(exe);
      return !rodando.empty() && !fs::exists(velho);
    })) << p.nome << ": nenhum launcher rodando de " << exe << " ou .old ficou";
    EXPECT_TRUE(mesmoConteudo(exe, novo_)) << p.nome;
    EXPECT_TRUE(executavel(exe)) << p.nome;
    EXPECT_FALSE(fs::exists(novo)) << p.nome << ": .new ficou";
    for (const auto& e : fs::directory_iterator(exe.parent_path()))
      EXPECT_EQ(e.path(), exe) << p.nome << ": arquivo inesperado ao lado do executável";
    return true;
  }

  pastaTemporaria raiz_{"brasaforte-queda-site"};
  std::unique_ptr<standin::site> site_;
  std::string antigo_, novo_;
};

TEST_F(Queda, ExecutableStaysWholeWhenKilledDuringDownloadOrSwap) {
  std::uint64_t semente = std::random_device{}();
  if (const char* s = std::getenv("BRASAFORTE_QUEDA_SEMENTE")) semente = std::strtoull(s, nullptr, 10);
  std::printf("semente: %llu (BRASAFORTE_QUEDA_SEMENTE=%llu repete esta escolha)\n",
              static_cast<unsigned long long>(semente), static_cast<unsigned long long>(semente));
  std::mt19937_64 sorte(semente);

  // Every step once, the rest block writes by byte count, in random order. BRASAFORTE_QUEDA_PONTOS
  // changes the total when replaying a seed by hand.
  int pontos = pontosPadrao;
  if (const char* n = std::getenv("BRASAFORTE_QUEDA_PONTOS")) pontos = std::max(1, std::atoi(n));
  const int blocos = static_cast<int>((novo_.size() + blocoDownload - 1) / blocoDownload);
  std::vector<ponto> escolhidos = passos();
  std::uniform_int_distribution<int> bloco(1, blocos);
  while (static_cast<int>(escolhidos.size()) < pontos) {
    const int k = bloco(sorte);
    escolhidos.push_back({"download: bloco " + std::to_string(k) + " de " + std::to_string(blocos) + " (" +
                              std::to_string(static_cast<std::size_t>(k - 1) * blocoDownload) + " bytes gravados)",
                          "write,pwrite64", k});
  }
  std::shuffle(escolhidos.begin(), escolhidos.end(), sorte);

  int integros = 0;
  for (const auto& p : escolhidos) {
    SCOPED_TRACE(p.nome);
    if (matarEm(p)) ++integros;
  }
  std::printf("executável íntegro em %d de %d\n", integros, static_cast<int>(escolhidos.size()));
  EXPECT_EQ(integros, static_cast<int>(escolhidos.size()));
}

}  // namespace
}  // namespace brasaforte::e2e
