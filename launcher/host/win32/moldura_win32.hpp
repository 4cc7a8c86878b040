// What a top-level window that holds one web view does with its own messages, the same for the main
// window and the pop-ups it opens (and the window class both register): the view follows the client area and stops rendering while minimised,
// the background is painted until the view paints, the view learns of moves (its own pop-ups, menus and
// selects, are placed from the window's position) and takes the focus with the window.
// Internal to the Windows host; touches only the window and the controller it is given.
#pragma once

#include "webview2_win32.hpp"

namespace brasaforte {

// Registers a window class with the executable's icon (resource 1) and the arrow cursor, and no
// background brush: each window paints its own colour (WM_ERASEBKGND). Shared icons belong to the
// system: nothing to free. An executable without icon 1 gets the default.
inline bool registrarClasseComIcone(const wchar_t* nome, WNDPROC proc) {
  constexpr int recursoIcone = 1;
  const HINSTANCE instancia = GetModuleHandleW(nullptr);
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = proc;
  c.hInstance = instancia;
  c.hIcon = static_cast<HICON>(LoadImageW(instancia, MAKEINTRESOURCEW(recursoIcone), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
  c.hIconSm = static_cast<HICON>(LoadImageW(instancia, MAKEINTRESOURCEW(recursoIcone), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  c.hCursor = static_cast<HCURSOR>(LoadImageW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */, IMAGE_CURSOR, 0, 0,
                                              LR_SHARED | LR_DEFAULTSIZE));
  c.hbrBackground = nullptr;
  c.lpszClassName = nome;
  return RegisterClassExW(&c) != 0;
}

// The view fills the client area.
inline void cobrirAreaCliente(HWND h, ICoreWebView2Controller* c) {
  RECT r;
  GetClientRect(h, &r);
  c->put_Bounds(r);
}

// WM_SIZE: minimised, the page stops rendering (a WebGL game would burn CPU, GPU and battery unseen).
inline void seguirTamanho(HWND h, ICoreWebView2Controller* c, WPARAM wp) {
  if (!c) return;
  c->put_IsVisible(wp != SIZE_MINIMIZED);
  if (wp != SIZE_MINIMIZED) cobrirAreaCliente(h, c);
}

// WM_ERASEBKGND.
inline LRESULT pintarFundo(HWND h, WPARAM wp, HBRUSH fundo) {
  RECT r;
  GetClientRect(h, &r);
  FillRect(reinterpret_cast<HDC>(wp), &r, fundo);
  return 1;
}

// WM_MOVE.
inline void avisarMovimento(ICoreWebView2Controller* c) {
  if (c) c->NotifyParentWindowPositionChanged();
}

// WM_ACTIVATE: activating the window gives the keyboard focus to the view.
inline void focarAoAtivar(ICoreWebView2Controller* c, WPARAM wp) {
  if (LOWORD(wp) != WA_INACTIVE && c) c->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

}  // namespace brasaforte
