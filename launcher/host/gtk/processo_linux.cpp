// Linux backend of processo.hpp: GLib's spawn for starting children, a plain PATH walk for finding
// programs. Touches only the process table and the file system (read-only).
#include "processo.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace brasaforte {

namespace {

// GLib's own messages follow the process locale; the user always gets Portuguese.
std::string textoDoErro(const GError& erro, const std::filesystem::path& programa, const std::filesystem::path& pasta) {
  const std::string p = programa.string();
  if (erro.domain != G_SPAWN_ERROR) return "falha ao iniciar " + p;
  switch (erro.code) {
    case G_SPAWN_ERROR_NOENT: return "arquivo não encontrado: " + p;
    case G_SPAWN_ERROR_ACCES:
    case G_SPAWN_ERROR_PERM: return "permissão negada: " + p;
    case G_SPAWN_ERROR_NOEXEC:
    case G_SPAWN_ERROR_LIBBAD: return "não é um programa executável: " + p;
    case G_SPAWN_ERROR_ISDIR: return "é uma pasta, não um programa: " + p;
    case G_SPAWN_ERROR_NOTDIR:
    case G_SPAWN_ERROR_NAMETOOLONG:
    case G_SPAWN_ERROR_LOOP: return "caminho inválido: " + p;
    case G_SPAWN_ERROR_TXTBUSY: return "o arquivo está em uso: " + p;
    case G_SPAWN_ERROR_CHDIR: return "não foi possível entrar na pasta " + pasta.string();
    case G_SPAWN_ERROR_FORK:
    case G_SPAWN_ERROR_NOMEM:
    case G_SPAWN_ERROR_NFILE:
    case G_SPAWN_ERROR_MFILE: return "o sistema não tem recursos para iniciar " + p;
    default: return "falha ao iniciar " + p;
  }
}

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

  std::vector<char*> argv;
  argv.reserve(argumentos.size() + 2);
  argv.push_back(const_cast<char*>(programa.c_str()));
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Without G_SPAWN_DO_NOT_REAP_CHILD and with no pid asked for, GLib starts the program from an
  // intermediate child that it reaps before returning: the program is re-parented away from us and
  // can never become our zombie. No G_SPAWN_SEARCH_PATH: the path is used as given.
  const auto bandeiras = static_cast<GSpawnFlags>(G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                   G_SPAWN_STDERR_TO_DEV_NULL);
  g_autoptr(GError) erro = nullptr;
  const gboolean ok = g_spawn_async(pasta.empty() ? nullptr : pasta.c_str(), argv.data(), nullptr, bandeiras,
                                    nullptr, nullptr, nullptr, &erro);
  if (!ok) return falha(erro ? textoDoErro(*erro, programa, pasta) : "falha ao iniciar " + programa.string());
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
