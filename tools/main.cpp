// The `standin` program: `standin certificados <pasta>` makes the build's certificates;
// `standin servir --pasta DIR --certificados DIR [--porta-proxy N] [--folha TIPO] [--lento CAMINHO=S]`
// serves until SIGINT/SIGTERM; `--folha` serves a bad leaf of the build's CA instead of the site's own
// (host-errado, expirada, autoassinada), for the clients' certificate checks; `--lento` sends the file
// at CAMINHO (below DIR) spread over about S seconds, so that a download's progress can be watched.
#include <signal.h>

#include <cstdio>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "standin.hpp"

namespace {

int uso() {
  std::fprintf(stderr,
               "uso: standin certificados <pasta>\n"
               "     standin servir --pasta DIR --certificados DIR [--porta-proxy N]\n"
               "                    [--folha host-errado|expirada|autoassinada] [--lento CAMINHO=SEGUNDOS]\n");
  return 2;
}

std::optional<brasaforte::standin::folhaRuim> folhaPorNome(std::string_view nome) {
  using brasaforte::standin::folhaRuim;
  if (nome == "host-errado") return folhaRuim::hostErrado;
  if (nome == "expirada") return folhaRuim::expirada;
  if (nome == "autoassinada") return folhaRuim::autoassinada;
  return std::nullopt;
}

int servir(int argc, char** argv) {
  brasaforte::standin::opcoes o;
  o.registrarNoTerminal = true;
  std::optional<brasaforte::standin::folhaRuim> folha;
  std::string lento;
  int segundosLento = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--pasta") o.pasta = argv[i + 1];
    else if (a == "--lento") {
      const std::string v = argv[i + 1];
      const auto igual = v.rfind('=');
      if (igual == std::string::npos || v[0] != '/' || (segundosLento = std::atoi(v.c_str() + igual + 1)) <= 0) return uso();
      lento = v.substr(0, igual);
    }
    else if (a == "--certificados") o.certificados = argv[i + 1];
    else if (a == "--porta-proxy") o.portaProxy = std::atoi(argv[i + 1]);
    else if (a == "--folha" && (folha = folhaPorNome(argv[i + 1]))) continue;
    else return uso();
  }
  if (argc % 2 != 0 || o.certificados.empty()) return uso();
  if (folha) {
    auto ca = brasaforte::standin::lerCa(o.certificados);
    if (!ca) {
      std::fprintf(stderr, "standin: %s\n", ca.error().c_str());
      return 1;
    }
    auto f = brasaforte::standin::gerarFolha(*ca, *folha);
    if (!f) {
      std::fprintf(stderr, "standin: %s\n", f.error().c_str());
      return 1;
    }
    o.folha = *f;
  }
  // The signals are taken synchronously by this thread; every other thread inherits the mask.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  auto s = brasaforte::standin::site::iniciar(o);
  if (!s) {
    std::fprintf(stderr, "standin: %s\n", s.error().c_str());
    return 1;
  }
  if (!lento.empty()) {
    std::ifstream f(o.pasta / lento.substr(1), std::ios::binary);
    std::string corpo;
    if (f) corpo.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (!f || corpo.empty()) {
      std::fprintf(stderr, "standin: --lento: não foi possível ler %s na pasta\n", lento.c_str());
      return 1;
    }
    // Ten pieces a second, the last one completing the file.
    constexpr auto intervalo = std::chrono::milliseconds(100);
    const std::size_t pecas = static_cast<std::size_t>(segundosLento) * 10;
    const std::size_t porVez = std::max<std::size_t>(1, (corpo.size() + pecas - 1) / pecas);
    (*s)->definir(lento, brasaforte::standin::lenta(std::move(corpo), porVez, intervalo));
  }
  std::printf("https=%d proxy=%d http=%d\n", (*s)->portaHttps(), (*s)->portaProxy(), (*s)->portaHttp());
  std::fflush(stdout);
  int sinal = 0;
  sigwait(&sinais, &sinal);
  (*s)->parar();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "certificados") == 0) {
    auto r = brasaforte::standin::gerarCertificados(argv[2]);
    if (!r) {
      std::fprintf(stderr, "standin: %s\n", r.error().c_str());
      return 1;
    }
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "servir") == 0) return servir(argc, argv);
  return uso();
}
