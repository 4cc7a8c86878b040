// The `standin` program: `standin certificados <pasta>` makes the build's certificates;
// `standin servir --pasta DIR --certificados DIR [--porta-proxy N]` serves until SIGINT/SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "standin.hpp"

namespace {

int uso() {
  std::fprintf(stderr,
               "uso: standin certificados <pasta>\n"
               "     standin servir --pasta DIR --certificados DIR [--porta-proxy N]\n");
  return 2;
}

int servir(int argc, char** argv) {
  brasaforte::standin::opcoes o;
  o.registrarNoTerminal = true;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--pasta") o.pasta = argv[i + 1];
    else if (a == "--certificados") o.certificados = argv[i + 1];
    else if (a == "--porta-proxy") o.portaProxy = std::atoi(argv[i + 1]);
    else return uso();
  }
  if (argc % 2 != 0 || o.certificados.empty()) return uso();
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
