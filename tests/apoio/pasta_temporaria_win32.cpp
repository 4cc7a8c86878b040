// pastaTemporaria on Windows: a folder of a name no one else holds under GetTempPathW.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "pasta_temporaria.hpp"
#include "sistema/texto_win32.hpp"

namespace brasaforte::teste {

namespace {

std::atomic<unsigned> contador{0};

}  // namespace

pastaTemporaria::pastaTemporaria(std::string_view prefixo) {
  wchar_t base[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, base);
  if (n == 0 || n > MAX_PATH) {
    std::fprintf(stderr, "GetTempPathW: erro %lu\n", GetLastError());
    std::abort();
  }
  const std::wstring inicio =
      std::wstring(base, n) + largo(prefixo) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  // A name left by an earlier run of a process with the same id is skipped, never reused.
  for (int tentativa = 0; tentativa < 1000; ++tentativa) {
    const std::wstring p = inicio + std::to_wstring(contador++);
    if (CreateDirectoryW(p.c_str(), nullptr)) {
      caminho_ = p;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  std::fprintf(stderr, "CreateDirectoryW: erro %lu\n", GetLastError());
  std::abort();
}

pastaTemporaria::~pastaTemporaria() {
  std::error_code e;
  std::filesystem::remove_all(caminho_, e);
}

}  // namespace brasaforte::teste
