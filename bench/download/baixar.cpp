// `bench_baixar <url> <sha256> <arquivo>`: one verified download, as the update job makes it (proxy from
// the environment). Prints "maxrss_kib=<pico de memória residente>"; exit status 0 when verified.
// `bench_baixar --so-http <url>`: the same GET through the launcher's HTTP client, body discarded: the
// part of the time that is the HTTP layer's, not the download's.
// `bench_baixar --progresso <url> <sha256> <arquivo>`: the download with the progress reports the update
// job sends, each formatted as its event detail (the page's side is not part of it).
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "atualizacao.hpp"
#include "constantes.hpp"
#include "progresso.hpp"

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--so-http") {
    auto s = brasaforte::clienteHttp(brasaforte::limiteHttp).get(argv[2], {});
    if (!s || *s != 200) {
      std::fprintf(stderr, "bench_baixar: %s\n", s ? "status diferente de 200" : s.error().c_str());
      return 1;
    }
    return 0;
  }
  const bool comProgresso = argc == 5 && std::string_view(argv[1]) == "--progresso";
  if (argc != 4 && !comProgresso) {
    std::fprintf(stderr, "uso: bench_baixar [--progresso] <url> <sha256> <arquivo>\n");
    return 2;
  }
  char** a = argv + (comProgresso ? 2 : 1);
  std::size_t relatos = 0, caracteres = 0;
  brasaforte::avisoProgresso progresso;
  if (comProgresso)
    progresso = [&](std::int64_t recebidos, std::int64_t total) {
      ++relatos;
      caracteres += brasaforte::detalheProgresso(recebidos, total).size();
    };
  const brasaforte::clienteHttp cliente(brasaforte::limiteHttp);
  auto r = brasaforte::baixarVerificado(cliente, a[0], a[1], a[2], progresso);
  if (comProgresso) std::printf("relatos=%zu caracteres=%zu\n", relatos, caracteres);
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  std::printf("maxrss_kib=%ld\n", uso.ru_maxrss);
  if (!r) {
    std::fprintf(stderr, "bench_baixar: %s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
