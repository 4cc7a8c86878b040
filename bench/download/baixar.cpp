// `bench_baixar <url> <sha256> <arquivo>`: one verified download, as the update job makes it (proxy from
// the environment). Prints "maxrss_kib=<pico de memória residente>"; exit status 0 when verified.
// `bench_baixar --so-http <url>`: the same GET through the launcher's HTTP client, body discarded: the
// part of the time that is the HTTP layer's, not the download's.
#include <sys/resource.h>

#include <cstdio>
#include <string_view>

#include "atualizacao.hpp"
#include "constantes.hpp"

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--so-http") {
    auto s = brasaforte::clienteHttp(brasaforte::limiteHttp).get(argv[2], {});
    if (!s || *s != 200) {
      std::fprintf(stderr, "bench_baixar: %s\n", s ? "status diferente de 200" : s.error().c_str());
      return 1;
    }
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "uso: bench_baixar <url> <sha256> <arquivo>\n");
    return 2;
  }
  const brasaforte::clienteHttp cliente(brasaforte::limiteHttp);
  auto r = brasaforte::baixarVerificado(cliente, argv[1], argv[2], argv[3]);
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  std::printf("maxrss_kib=%ld\n", uso.ru_maxrss);
  if (!r) {
    std::fprintf(stderr, "bench_baixar: %s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
