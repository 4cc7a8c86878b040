// The error box on Windows (caixa_erro.hpp): MessageBoxW, no owner, caption "Brasaforte", style 0x10
// (the error icon and one OK button).
#include <windows.h>

#include "caixa_erro.hpp"
#include "sistema/texto_win32.hpp"

namespace brasaforte {

void caixaErro(std::string_view texto) { MessageBoxW(nullptr, largo(texto).c_str(), L"Brasaforte", MB_ICONERROR | MB_OK); }

}  // namespace brasaforte
