// A Windows GUI program that plays the new launcher for the update tests: started by the update job, it
// does what BRASAFORTE_TESTE_SUCESSOR says ("confirma": confirms its start, then ends after a while;
// "sai": ends at once with status 3; "mudo": never confirms, waits until it is ended) and first writes
// to the file BRASAFORTE_TESTE_MARCA its process id, its mode and whether it was handed a channel, then
// a line with its working folder and one line per argument, each in brackets. The play tests start it
// as the game.
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "reinicio.hpp"
#include "sistema/texto_win32.hpp"

namespace {

std::wstring variavel(const wchar_t* nome) {
  wchar_t v[MAX_PATH * 4];
  const DWORD n = GetEnvironmentVariableW(nome, v, MAX_PATH * 4);
  return n && n < MAX_PATH * 4 ? std::wstring(v, n) : std::wstring();
}

}  // namespace

int main() {
  using namespace brasaforte;
  const bool canal = tomarConfirmacao();
  const std::wstring modo = variavel(L"BRASAFORTE_TESTE_SUCESSOR");
  const std::wstring marca = variavel(L"BRASAFORTE_TESTE_MARCA");
  if (!marca.empty()) {
    const std::wstring temporario = marca + L".tmp";
    {
      std::ofstream f(std::filesystem::path(temporario), std::ios::binary);
      f << GetCurrentProcessId() << " " << estreito(modo) << " " << (canal ? "canal" : "sem-canal") << "\n";
      wchar_t pasta[MAX_PATH * 4];
      const DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, pasta);
      f << estreito(std::wstring(pasta, n < MAX_PATH * 4 ? n : 0)) << "\n";
      int argumentos = 0;
      if (wchar_t** lista = CommandLineToArgvW(GetCommandLineW(), &argumentos)) {
        for (int i = 1; i < argumentos; ++i) f << "[" << estreito(lista[i]) << "]\n";
        LocalFree(lista);
      }
    }
    MoveFileExW(temporario.c_str(), marca.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  if (modo == L"sai") return 3;
  if (modo == L"confirma") {
    confirmarInicio();
    Sleep(2000);
    return 0;
  }
  Sleep(INFINITE);
  return 0;
}
