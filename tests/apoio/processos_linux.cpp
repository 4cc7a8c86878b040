// Test helpers (processos_linux.hpp): scripts, /proc.
#include "processos_linux.hpp"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace brasaforte::teste {

namespace fs = std::filesystem;

void escreverScript(const fs::path& arquivo, std::string_view corpo) {
  escreverArquivo(arquivo, "#!/bin/sh\n" + std::string(corpo) + "\n");
  // Mode 0750: the owner needs the execute bit for the script to be started by its path.
  fs::permissions(arquivo, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// The shell's printf reuses its format for each argument, so the folder and every argument each
// end in a NUL. The path is placed between single quotes and so must hold none itself.
std::string scriptQueRegistra(const fs::path& registro) {
  const std::string r = registro.string();
  // Only shell built-ins and absolute paths: the tests run it with PATH narrowed down.
  return "printf '%s\\0' \"$(pwd)\" \"$@\" > '" + r + ".tmp' && /bin/mv '" + r + ".tmp' '" + r + "'";
}

std::optional<std::vector<std::string>> esperarRegistro(const fs::path& arquivo, std::chrono::milliseconds espera) {
  const auto limite = std::chrono::steady_clock::now() + espera;
  // Existence alone is enough to start reading, because scriptQueRegistra renames a finished file
  // into place.
  while (!fs::exists(arquivo)) {
    if (std::chrono::steady_clock::now() > limite) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<std::string> partes;
  std::string conteudo = lerArquivo(arquivo);
  std::size_t inicio = 0;
  // Each NUL closes one part, so "/tmp", NUL, "a", NUL gives two parts and an empty argument
  // survives as an empty string. Bytes after the last NUL are dropped.
  for (std::size_t i = 0; i < conteudo.size(); ++i)
    if (conteudo[i] == '\0') {
      partes.push_back(conteudo.substr(inicio, i - inicio));
      inicio = i + 1;
    }
  return partes;
}

std::vector<int> filhosZumbis() {
  std::vector<int> zumbis;
  const std::string eu = std::to_string(::getpid());
  std::error_code e;
  for (const auto& entrada : fs::directory_iterator("/proc", e)) {
    const std::string nome = entrada.path().filename().string();
    // Process folders have numeric names; entries such as /proc/meminfo are passed over.
    if (nome.empty() || !std::isdigit(static_cast<unsigned char>(nome[0]))) continue;
    // /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold spaces, so parse after the last ')'.
    const std::string stat = lerArquivo(entrada.path() / "stat");
    const auto fecha = stat.rfind(')');
    if (fecha == std::string::npos) continue;
    // From "12 (a b) Z 7 ..." this leaves " Z 7 ...", so the two reads give state Z and parent 7.
    std::istringstream resto(stat.substr(fecha + 1));
    std::string estado, pai;
    resto >> estado >> pai;
    if (estado == "Z" && pai == eu) zumbis.push_back(std::stoi(nome));
  }
  return zumbis;
}

variavelTemporaria::variavelTemporaria(const char* nome, const char* valor) : nome_(nome) {
  // The old value is copied before setenv, which may invalidate the pointer getenv returned.
  if (const char* v = std::getenv(nome)) antes_ = v;
  if (valor)
    ::setenv(nome, valor, 1);
  else
    ::unsetenv(nome);
}

variavelTemporaria::~variavelTemporaria() {
  // An empty optional means the variable was not set, which differs from set to an empty string,
  // so it is removed again.
  if (antes_)
    ::setenv(nome_.c_str(), antes_->c_str(), 1);
  else
    ::unsetenv(nome_.c_str());
}

}  // namespace brasaforte::teste
