// Windows backend of caminhos.hpp: GetModuleFileNameW and the environment (read-only).
#include <windows.h>

#include "caminhos.hpp"

namespace brasaforte {

std::filesystem::path exeAtual() {
  // Paths may be longer than MAX_PATH; the buffer grows until the name fits.
  std::wstring nome(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, nome.data(), static_cast<DWORD>(nome.size()));
    if (n == 0) return {};
    if (n < nome.size()) {
      nome.resize(n);
      return std::filesystem::path(nome);
    }
    if (nome.size() >= 32768) return {};
    nome.resize(nome.size() * 2);
  }
}

std::filesystem::path pastaBase(const std::filesystem::path& exe) {
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (n > 1) {
    std::wstring v(n, L'\0');
    const DWORD m = GetEnvironmentVariableW(L"LOCALAPPDATA", v.data(), n);
    if (m > 0 && m < n) {
      v.resize(m);
      return std::filesystem::path(v);
    }
  }
  return exe.parent_path();
}

std::filesystem::path pastaBase() { return pastaBase(exeAtual()); }

}  // namespace brasaforte
