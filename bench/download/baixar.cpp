// `bench_baixar <url> <sha256> <arquivo>`: one verified download, as the update job makes it (proxy from
// the environment). Prints "maxrss_kib=<pico de memória residente>"; exit status 0 when verified.
#include <sys/resource.h>

#include <cstdio>

#include "atualizacao.hpp"
#include "constantes.hpp"

int main(int argc, char** argv) {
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
