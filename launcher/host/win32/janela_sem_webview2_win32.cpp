// The web view window host on Windows (janela.hpp) for a build without the WebView2 SDK headers (no
// `dotnet` CLI on the build machine, cmake/webview2.cmake): every window reports that no web view
// runtime can be used, and the launcher shows its missing-runtime box. The other members are never
// reached without a window. Builds with the headers use janela_win32.cpp instead.
#include "janela.hpp"

namespace brasaforte {

struct janela::impl {};

janela::janela(std::unique_ptr<impl> p) : p_(std::move(p)) {}
janela::~janela() = default;

resultado<std::unique_ptr<janela>> janela::criar(const ajustesJanela&) {
  return falha("o Microsoft Edge WebView2 Runtime não está disponível");
}

void janela::tamanho(int, int, restricao) {}
resultado<> janela::vincular(const std::string&, operacao, const std::string&) { return falha("janela sem web view"); }
void janela::navegar(const std::string&) {}
void janela::rodar() {}
void janela::despachar(std::function<void()>) {}
void janela::avaliar(const std::string&) {}
void janela::terminar() {}
void janela::destruir() {}
// The box says what to install; nothing an update of the launcher could mend.
bool janela::motorInstalado() { return false; }
faltaVista janela::semVista() const { return faltaVista::nenhuma; }
bool janela::soltarNavegador(std::chrono::milliseconds) { return true; }
void janela::retomarNavegador() {}

}  // namespace brasaforte
