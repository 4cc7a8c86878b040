// fechar_janela TITULO: asks every top-level window of $DISPLAY named TITULO to close, as a window
// manager's close box does (WM_DELETE_WINDOW); the test display has no window manager to do it.
// Exit status: 0 when at least one window was asked, 1 when none was found, 2 without a display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <memory>

namespace {

struct liberaDisplay {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

bool nomeada(Display* d, Window w, const char* titulo) {
  XTextProperty p{};
  if (XGetWMName(d, w, &p) == 0 || p.value == nullptr) return false;
  const bool igual = std::strcmp(reinterpret_cast<const char*>(p.value), titulo) == 0;
  XFree(p.value);
  return igual;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::unique_ptr<Display, liberaDisplay> d(XOpenDisplay(nullptr));
  if (!d) return 2;
  const Atom protocolos = XInternAtom(d.get(), "WM_PROTOCOLS", False);
  const Atom apagar = XInternAtom(d.get(), "WM_DELETE_WINDOW", False);
  Window raiz = 0, pai = 0, *filhos = nullptr;
  unsigned n = 0;
  if (XQueryTree(d.get(), DefaultRootWindow(d.get()), &raiz, &pai, &filhos, &n) == 0) return 1;
  int pedidas = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (!nomeada(d.get(), filhos[i], argv[1])) continue;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = filhos[i];
    e.xclient.message_type = protocolos;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(apagar);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d.get(), filhos[i], False, NoEventMask, &e);
    ++pedidas;
  }
  if (filhos != nullptr) XFree(filhos);
  XSync(d.get(), False);
  return pedidas > 0 ? 0 : 1;
}
