// The command line on Windows (argumentos.hpp): GetCommandLineW split by CommandLineToArgvW, the
// system's own implementation of the standard rules, each argument turned into UTF-8.
#include <windows.h>
#include <shellapi.h>

#include "argumentos.hpp"
#include "sistema/texto_win32.hpp"

namespace brasaforte {

std::vector<std::string> argumentosDoProcesso(int, char**) {
  std::vector<std::string> a;
  int n = 0;
  wchar_t** lista = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!lista) return a;
  for (int i = 1; i < n; ++i) a.push_back(estreito(lista[i]));
  LocalFree(lista);
  return a;
}

}  // namespace brasaforte
