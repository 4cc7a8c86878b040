// The runtime loader (carregador_webview2_win32.hpp): reads the registry, loads one DLL, finds its export.
#include "carregador_webview2_win32.hpp"

#include <string>
#include <utility>

#include "com_win32.hpp"
#include "sistema/texto_win32.hpp"

namespace brasaforte {

namespace {

class chaveRegistro {
 public:
  chaveRegistro() = default;
  chaveRegistro(const chaveRegistro&) = delete;
  chaveRegistro& operator=(const chaveRegistro&) = delete;
  ~chaveRegistro() {
    if (h_) RegCloseKey(h_);
  }
  HKEY* receber() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

class modulo {
 public:
  explicit modulo(HMODULE h) : h_(h) {}
  modulo(const modulo&) = delete;
  modulo& operator=(const modulo&) = delete;
  ~modulo() {
    if (h_) FreeLibrary(h_);
  }
  HMODULE get() const { return h_; }
  HMODULE manter() { return std::exchange(h_, nullptr); }  // loaded for the rest of the process

 private:
  HMODULE h_;
};

std::wstring lerValor(HKEY raiz, REGSAM visao) {
  chaveRegistro chave;
  if (RegOpenKeyExW(raiz, chaveRuntimeWebView2, 0, KEY_QUERY_VALUE | visao, chave.receber()) != ERROR_SUCCESS)
    return {};
  DWORD tipo = 0, bytes = 0;
  if (RegQueryValueExW(chave.get(), valorRuntimeWebView2, nullptr, &tipo, nullptr, &bytes) != ERROR_SUCCESS ||
      (tipo != REG_SZ && tipo != REG_EXPAND_SZ) || bytes == 0)
    return {};
  std::wstring texto(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(chave.get(), valorRuntimeWebView2, nullptr, &tipo, reinterpret_cast<BYTE*>(texto.data()),
                       &bytes) != ERROR_SUCCESS)
    return {};
  texto.resize(bytes / sizeof(wchar_t));
  while (!texto.empty() && texto.back() == L'\0') texto.pop_back();  // the stored terminator, if any
  return texto;
}

bool arquivoExiste(const std::filesystem::path& p) {
  const DWORD a = GetFileAttributesW(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

resultado<std::filesystem::path> pastaRuntimeWebView2() {
  const struct {
    HKEY raiz;
    REGSAM visao;
  } lugares[] = {{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, {HKEY_LOCAL_MACHINE, 0}, {HKEY_CURRENT_USER, 0}};
  bool registrado = false;
  for (const auto& l : lugares) {
    const auto valor = lerValor(l.raiz, l.visao);
    if (valor.empty()) continue;
    registrado = true;
    // A value left behind by a removed runtime names a folder without the DLL: the next place may hold
    // a working one.
    const std::filesystem::path pasta(valor);
    if (arquivoExiste(pasta / dllRuntimeWebView2)) return pasta;
  }
  return falha(registrado ? "o Microsoft Edge WebView2 Runtime registrado não tem EmbeddedBrowserWebView.dll"
                          : "o Microsoft Edge WebView2 Runtime não está instalado");
}

resultado<entradaWebView2> carregarRuntimeWebView2() {
  auto pasta = pastaRuntimeWebView2();
  if (!pasta) return falha(pasta.error());
  const auto dll = *pasta / dllRuntimeWebView2;
  // Its own dependencies are found beside it, never in the current folder.
  modulo m(LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!m.get()) return falha("não foi possível carregar " + utf8DoCaminho(dll) + ": " + textoErroSistema(GetLastError()));
  auto entrada = reinterpret_cast<entradaWebView2>(
      reinterpret_cast<void (*)()>(GetProcAddress(m.get(), "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!entrada) return falha("o WebView2 Runtime não oferece CreateWebViewEnvironmentWithOptionsInternal");
  // Once asked, the runtime may start work of its own in the DLL: it is never unloaded after this.
  m.manter();
  return entrada;
}

}  // namespace brasaforte
