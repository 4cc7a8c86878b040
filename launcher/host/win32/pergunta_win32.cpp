// Asking the player about a site (pergunta_win32.hpp). The box is the system's message box; a hook on
// this thread names its two buttons as it first activates, before the player can read them.
#include "pergunta_win32.hpp"

#include "mensagens_ponte.hpp"
#include "sistema/texto_win32.hpp"

namespace brasaforte {

namespace {

struct botoes {
  std::wstring sim, nao;
  HHOOK gancho = nullptr;
};
thread_local botoes* aberta = nullptr;  // the question this thread is showing

LRESULT CALLBACK aoAtivar(int codigo, WPARAM wp, LPARAM lp) {
  if (codigo == HCBT_ACTIVATE && aberta) {
    const HWND caixa = reinterpret_cast<HWND>(wp);
    if (GetDlgItem(caixa, IDYES) && GetDlgItem(caixa, IDNO)) {
      SetDlgItemTextW(caixa, IDYES, aberta->sim.c_str());
      SetDlgItemTextW(caixa, IDNO, aberta->nao.c_str());
    }
  }
  return CallNextHookEx(nullptr, codigo, wp, lp);
}

}  // namespace

std::string origemDaPagina(std::wstring_view url) {
  const auto o = origemDe(estreito(url));
  if (!o) return estreito(url);
  return o->esquema + "://" + o->host + (o->porta.empty() ? "" : ":" + o->porta);
}

bool perguntar(HWND dono, const std::string& texto, const std::string& sim, const std::string& nao, bool padraoSim) {
  botoes b{largo(sim), largo(nao), SetWindowsHookExW(WH_CBT, aoAtivar, nullptr, GetCurrentThreadId())};
  botoes* const antes = aberta;
  aberta = &b;
  const int r = MessageBoxW(dono, largo(texto).c_str(), L"Brasaforte", MB_YESNO | MB_ICONQUESTION | (padraoSim ? MB_DEFBUTTON1 : MB_DEFBUTTON2));
  aberta = antes;
  if (b.gancho) UnhookWindowsHookEx(b.gancho);
  return r == IDYES;
}

}  // namespace brasaforte
