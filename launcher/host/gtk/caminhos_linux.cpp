// Linux backend of caminhos.hpp: /proc/self/exe and the environment (read-only).
#include "caminhos.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace brasaforte {

namespace {

std::string_view variavel(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? v : "";
}

}  // namespace

std::filesystem::path exeAtual() {
  std::error_code erro;
  auto caminho = std::filesystem::read_symlink("/proc/self/exe", erro);
  return erro ? std::filesystem::path() : caminho;
}

std::filesystem::path pastaBase(const std::filesystem::path& exe) {
  if (auto v = variavel("LOCALAPPDATA"); !v.empty()) return std::filesystem::path(v);
  // The XDG base-directory rules ignore relative values; HOME likewise, or the data would land
  // below whatever folder the launcher was started from.
  if (auto v = variavel("XDG_DATA_HOME"); !v.empty() && v.front() == '/') return std::filesystem::path(v);
  if (auto v = variavel("HOME"); !v.empty() && v.front() == '/') return std::filesystem::path(v) / ".local" / "share";
  return exe.parent_path();
}

std::filesystem::path pastaBase() { return pastaBase(exeAtual()); }

}  // namespace brasaforte
