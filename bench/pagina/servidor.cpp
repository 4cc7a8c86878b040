// `bench_servidor [pasta]`: the launcher's page server (servidorPagina) with the embedded page files,
// for the load benchmark. Prints "porta=<n>" once it accepts connections and serves until SIGINT or
// SIGTERM. With a folder, also writes the embedded files into it, so that the baseline web server
// serves exactly the same bytes.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "arquivos_ui.hpp"
#include "servidor_pagina.hpp"

namespace {

bool gravarArvore(const std::filesystem::path& pasta) {
  std::error_code erro;
  std::filesystem::create_directories(pasta, erro);
  for (const auto& [nome, arquivo] : brasaforte::arquivosUi()) {
    std::ofstream f(pasta / nome, std::ios::binary);
    f.write(arquivo.dados.data(), static_cast<std::streamsize>(arquivo.dados.size()));
    if (!f) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "uso: bench_servidor [pasta para os arquivos da página]\n");
    return 2;
  }
  if (argc == 2 && !gravarArvore(argv[1])) {
    std::fprintf(stderr, "bench_servidor: não foi possível gravar os arquivos em %s\n", argv[1]);
    return 1;
  }
  // Blocked before the server's thread exists, so only sigwait below takes them.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

  brasaforte::servidorPagina servidor(brasaforte::arquivosUi());
  auto endereco = servidor.iniciar();
  if (!endereco) {
    std::fprintf(stderr, "bench_servidor: %s\n", endereco.error().c_str());
    return 1;
  }
  std::printf("porta=%s\n", endereco->substr(endereco->rfind(':') + 1).c_str());
  std::fflush(stdout);
  int sinal = 0;
  sigwait(&sinais, &sinal);
  servidor.parar();
  return 0;
}
