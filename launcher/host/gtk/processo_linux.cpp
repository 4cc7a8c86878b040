// Linux backend of processo.hpp: children started by a direct execve (exec_direto_posix.hpp), never
// through a shell; a plain PATH walk for finding programs. Touches only the process table and the file
// system (read-only).
#include "processo.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "exec_direto_posix.hpp"

namespace brasaforte {

namespace {

bool ehExecutavel(const std::string& caminho) {
  struct stat info {};
  return ::stat(caminho.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(caminho.c_str(), X_OK) == 0;
}

}  // namespace

resultado<void> iniciarProcesso(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                                const std::filesystem::path& pasta, janelaProcesso) {
  if (!programa.is_absolute()) return falha("caminho do programa não é absoluto: " + programa.string());
  // An argument with a NUL byte would reach the child cut short, i.e. as another argument.
  for (const auto& a : argumentos)
    if (a.find('\0') != std::string::npos) return falha("argumento inválido para " + programa.string());

  // From an intermediate child that ends at once: the program is re-parented away from us and can never
  // become our zombie. The path is used as given, never searched.
  partidaDireta partida{.programa = programa, .argumentos = argumentos, .pasta = pasta,
                        .ambiente = ambienteAtual(), .desligado = true};
  const auto r = iniciarDireto(partida);
  if (r.erro != 0) return falha(textoDoInicio(r, programa, pasta));
  return {};
}

resultado<std::filesystem::path> acharNoPath(std::string_view nome) {
  if (nome.empty() || nome.find('/') != std::string_view::npos) return falha("nome de programa inválido");
  const char* path = std::getenv("PATH");
  std::string_view resto = path ? path : "";
  while (true) {
    const auto fim = resto.find(':');
    const std::string_view entrada = resto.substr(0, fim);
    // Empty and relative entries stand for (or hang off) the current folder: never searched.
    if (!entrada.empty() && entrada.front() == '/') {
      std::string candidato(entrada);
      if (candidato.back() != '/') candidato += '/';
      candidato += nome;
      if (ehExecutavel(candidato)) return std::filesystem::path(candidato);
    }
    if (fim == std::string_view::npos) break;
    resto.remove_prefix(fim + 1);
  }
  return falha(std::string(nome) + " não foi encontrado no PATH");
}

}  // namespace brasaforte
