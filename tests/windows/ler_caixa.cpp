// For the end-to-end test: waits for the message box titled "Brasaforte" of another process and prints
// its style check and its text in UTF-8 (the box's text is its static control 0xFFFF), then presses its
// OK button, as a click would (Xvfb has no window manager to give the box the keyboard):
//   ler_caixa.exe  →  "caixa de erro\n<texto>"   or exit status 1 when no box appears within 60 s.
#include <windows.h>

#include <cstdio>
#include <string>

#include "sistema/texto_win32.hpp"

int main() {
  for (int i = 0; i < 600; ++i) {
    if (HWND caixa = FindWindowW(L"#32770", L"Brasaforte")) {
      wchar_t texto[4096] = {};
      SendDlgItemMessageW(caixa, 0xFFFF, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(texto));
      // One OK button (IDOK) and the error icon's static control.
      const bool ok = GetDlgItem(caixa, IDOK) != nullptr && GetDlgItem(caixa, IDCANCEL) == nullptr;
      std::string saida = std::string(ok ? "caixa de erro" : "outra caixa") + "\n" + brasaforte::estreito(texto);
      std::fwrite(saida.data(), 1, saida.size(), stdout);
      std::fflush(stdout);
      // The button's click, then the dialog's own OK command should the click not reach it.
      if (HWND botao = GetDlgItem(caixa, IDOK)) SendMessageW(botao, BM_CLICK, 0, 0);
      for (int j = 0; j < 50 && IsWindow(caixa); ++j) {
        PostMessageW(caixa, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        Sleep(100);
      }
      return 0;
    }
    Sleep(100);
  }
  return 1;
}
