// Screenshots through ImageMagick (import, then convert to binary PPM on a pipe), and window places
// through xwininfo's tree of the root window.
#include "tela.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <regex>
#include <sstream>

// Turns the X root window into pixels and finds windows on it by running external programs and
// parsing what they print. One helper runs each program and returns its whole standard output;
// capturarTela passes that to the PPM parser, while acharJanela matches it line by line. Failures
// reach capturarTela's caller as error results, but acharJanela reduces them to an empty optional.
extern char** environ;

namespace brasaforte::e2e {

namespace {

// Runs a program found on PATH, stdin and stderr on /dev/null, and returns its exit status and output.
resultado<std::string> executar(std::vector<std::string> args) {
  int tubo[2];
  // Close-on-exec keeps both pipe ends out of the child; only the copy that dup2 puts on
  // descriptor 1 survives the exec.
  if (::pipe2(tubo, O_CLOEXEC) != 0) return falha("pipe");
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
  posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int r = ::posix_spawnp(&pid, args[0].c_str(), &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  ::close(tubo[1]);
  if (r != 0) {
    ::close(tubo[0]);
    return falha(args[0] + ": não foi possível iniciar");
  }
  std::string saida;
  char bloco[65536];
  // Drain the pipe before waitpid: a child with more output than the pipe holds would block in
  // write and never exit. End of file can arrive only because our own write end is already closed.
  while (true) {
    const auto n = ::read(tubo[0], bloco, sizeof bloco);
    if (n > 0) saida.append(bloco, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  ::close(tubo[0]);
  int w = 0;
  while (::waitpid(pid, &w, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(w) || WEXITSTATUS(w) != 0) return falha(args[0] + ": terminou com erro");
  return saida;
}

// Binary PPM (P6, maxval 255): "P6" w h 255, one whitespace, then w*h*3 bytes; '#' comments allowed.
resultado<imagem> lerPpm(const std::string& dados) {
  std::size_t i = 0;
  // Skips whitespace and comments, then stops on the whitespace after the token. At the end of the
  // data it returns an empty string, which atoi turns into 0 and the header check rejects.
  auto token = [&]() -> std::string {
    while (i < dados.size()) {
      if (dados[i] == '#') {
        while (i < dados.size() && dados[i] != '\n') ++i;
      } else if (std::isspace(static_cast<unsigned char>(dados[i]))) {
        ++i;
      } else {
        break;
      }
    }
    const auto inicio = i;
    while (i < dados.size() && !std::isspace(static_cast<unsigned char>(dados[i]))) ++i;
    return dados.substr(inicio, i - inicio);
  };
  if (token() != "P6") return falha("não é um PPM binário");
  const int largura = std::atoi(token().c_str());
  const int altura = std::atoi(token().c_str());
  const int maximo = std::atoi(token().c_str());
  if (largura <= 0 || altura <= 0 || maximo != 255) return falha("PPM com cabeçalho inesperado");
  ++i;  // the single whitespace after maxval
  // Widened before multiplying so that a large header cannot overflow int; 1000x640 needs
  // 1,920,000 bytes.
  const auto tamanho = static_cast<std::size_t>(largura) * static_cast<std::size_t>(altura) * 3;
  if (dados.size() < i + tamanho) return falha("PPM curto demais");
  return imagem(largura, altura, std::vector<std::uint8_t>(dados.begin() + static_cast<std::ptrdiff_t>(i),
                                                           dados.begin() + static_cast<std::ptrdiff_t>(i + tamanho)));
}

}  // namespace

cor imagem::em(int x, int y) const {
  if (x < 0 || y < 0 || x >= largura_ || y >= altura_) return {};
  // Rows run top to bottom, three bytes a pixel: at width 1000, pixel (2, 1) starts at (1000 + 2)
  // * 3 = 3006.
  const auto p = (static_cast<std::size_t>(y) * static_cast<std::size_t>(largura_) + static_cast<std::size_t>(x)) * 3;
  return {rgb_[p], rgb_[p + 1], rgb_[p + 2]};
}

int imagem::contar(retangulo a, cor alvo, int tolerancia) const {
  // Clips the rectangle to the image, right and bottom edges excluded: x = -5 with width 20 scans
  // columns 0 to 14. A rectangle wholly outside counts 0.
  const int x0 = std::max(0, a.x), y0 = std::max(0, a.y);
  const int x1 = std::min(largura_, a.x + a.largura), y1 = std::min(altura_, a.y + a.altura);
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const cor c = em(x, y);
      if (std::abs(c.r - alvo.r) <= tolerancia && std::abs(c.g - alvo.g) <= tolerancia &&
          std::abs(c.b - alvo.b) <= tolerancia)
        ++n;
    }
  return n;
}

cor corHex(std::string_view hex) {
  std::string h(hex.substr(hex.starts_with('#') ? 1 : 0));
  // Short form doubles each digit: "#e88" becomes "ee8888", giving 238, 136, 136.
  if (h.size() == 3) h = {h[0], h[0], h[1], h[1], h[2], h[2]};
  const auto v = std::strtol(h.c_str(), nullptr, 16);
  return {static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff)};
}

resultado<imagem> capturarTela(const std::filesystem::path& png) {
  if (auto r = executar({"import", "-window", "root", "png:" + png.string()}); !r) return falha(r.error());
  // Depth 8 yields the maxval of 255 that lerPpm insists on.
  auto ppm = executar({"convert", png.string(), "-depth", "8", "ppm:-"});
  if (!ppm) return falha(ppm.error());
  return lerPpm(*ppm);
}

std::optional<retangulo> acharJanela(const std::string& titulo, int largura, int altura) {
  auto arvore = executar({"xwininfo", "-root", "-tree"});
  if (!arvore) return std::nullopt;
  // e.g.   0x1200007 "Brasaforte": ("brasaforte-teste" "Brasaforte-teste")  1000x640+140+192  +140+192
  const std::regex linha(R"re(^\s*(0x[0-9a-f]+) "([^"]*)":.*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)re");
  std::istringstream s(*arvore);
  std::string l;
  while (std::getline(s, l)) {
    std::smatch m;
    if (!std::regex_match(l, m, linha) || m[2] != titulo) continue;
    if (std::stoi(m[3]) != largura || std::stoi(m[4]) != altura) continue;
    // The tree also lists unmapped windows, so the state needs a second query by window id.
    auto estado = executar({"xwininfo", "-id", m[1]});
    if (!estado || estado->find("IsViewable") == std::string::npos) continue;
    // Groups 5 and 6 are the last pair on the line, the position relative to the root; the earlier
    // offsets are relative to the parent window.
    return retangulo{std::stoi(m[5]), std::stoi(m[6]), largura, altura};
  }
  return std::nullopt;
}

}  // namespace brasaforte::e2e
