// The runtime loader (carregador_webview2_win32.hpp): reads one variable and the registry, loads one
// DLL, finds its export.
#include "carregador_webview2_win32.hpp"

#include <cwctype>
#include <optional>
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

// %VARIAVEL% references replaced from the environment; a reference to no variable stays as written.
std::wstring expandir(const std::wstring& texto) {
  const DWORD n = ExpandEnvironmentStringsW(texto.c_str(), nullptr, 0);
  if (n == 0) return texto;
  std::wstring saida(n, L'\0');
  const DWORD m = ExpandEnvironmentStringsW(texto.c_str(), saida.data(), n);
  if (m == 0 || m > n) return texto;
  saida.resize(m - 1);
  return saida;
}

// A text value (REG_SZ, or REG_EXPAND_SZ expanded); empty when absent, of another type or empty.
std::wstring lerValor(HKEY raiz, REGSAM visao, const wchar_t* caminho, const wchar_t* nome) {
  chaveRegistro chave;
  if (RegOpenKeyExW(raiz, caminho, 0, KEY_QUERY_VALUE | visao, chave.receber()) != ERROR_SUCCESS) return {};
  DWORD tipo = 0, bytes = 0;
  if (RegQueryValueExW(chave.get(), nome, nullptr, &tipo, nullptr, &bytes) != ERROR_SUCCESS ||
      (tipo != REG_SZ && tipo != REG_EXPAND_SZ) || bytes == 0)
    return {};
  std::wstring texto(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(chave.get(), nome, nullptr, &tipo, reinterpret_cast<BYTE*>(texto.data()), &bytes) !=
      ERROR_SUCCESS)
    return {};
  texto.resize(bytes / sizeof(wchar_t));
  while (!texto.empty() && texto.back() == L'\0') texto.pop_back();  // the stored terminator, if any
  return tipo == REG_EXPAND_SZ ? expandir(texto) : texto;
}

std::wstring lerAmbiente(const wchar_t* nome) {
  const DWORD n = GetEnvironmentVariableW(nome, nullptr, 0);
  if (n == 0) return {};
  std::wstring valor(n, L'\0');
  const DWORD m = GetEnvironmentVariableW(nome, valor.data(), n);
  if (m == 0 || m >= n) return {};
  valor.resize(m);
  return valor;
}

bool arquivoExiste(const std::filesystem::path& p) {
  const DWORD a = GetFileAttributesW(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::filesystem::path exeProprio() {
  std::wstring caminho(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
    if (n == 0) return {};
    if (n < caminho.size()) {
      caminho.resize(n);
      return caminho;
    }
    caminho.resize(caminho.size() * 2);
  }
}

const struct {
  HKEY raiz;
  REGSAM visao;
} lugaresAtualizador[] = {{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, {HKEY_LOCAL_MACHINE, 0}, {HKEY_CURRENT_USER, 0}};

// The folder an override names: the variable, then the policy (HKLM, then HKCU; this executable's
// name, then "*"). Relative to the executable's folder when relative.
std::optional<std::wstring> pastaSobrescrita() {
  std::wstring valor = lerAmbiente(varPastaWebView2);
  if (valor.empty()) {
    const std::wstring nome = exeProprio().filename().wstring();
    for (HKEY raiz : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      for (const std::wstring& app : {nome, std::wstring(L"*")}) {
        if (app.empty()) continue;
        valor = lerValor(raiz, 0, chavePoliticaPastaWebView2, app.c_str());
        if (!valor.empty()) break;
      }
      if (!valor.empty()) break;
    }
  }
  if (valor.empty()) return std::nullopt;
  std::filesystem::path p(valor);
  if (p.is_relative()) p = exeProprio().parent_path() / p;
  return p.wstring();
}

// The reference refuses a fixed-version folder inside Edge's own installation.
bool pastaDoEdge(std::wstring pasta) {
  for (auto& c : pasta) c = static_cast<wchar_t>(towlower(c));
  return pasta.find(L"\\edge\\application\\") != std::wstring::npos;
}

bool versaoInstalada() {
  for (const auto& l : lugaresAtualizador) {
    const auto pv = lerValor(l.raiz, l.visao, chaveVersaoWebView2, valorVersaoWebView2);
    if (!pv.empty() && pv != L"0.0.0.0") return true;
  }
  return false;
}

}  // namespace

resultado<pastaRuntime> pastaRuntimeWebView2() {
  if (const auto fixa = pastaSobrescrita()) {
    const std::filesystem::path pasta(*fixa);
    if (pastaDoEdge(*fixa + L"\\"))
      return falha("a pasta do WebView2 Runtime indicada é a do Microsoft Edge: " + utf8DoCaminho(pasta));
    if (!arquivoExiste(pasta / dllRuntimeWebView2))
      return falha("a pasta do WebView2 Runtime indicada não tem EmbeddedBrowserWebView.dll: " + utf8DoCaminho(pasta));
    return pastaRuntime{pasta, runtimeFixo};
  }
  bool registrado = false;
  for (const auto& l : lugaresAtualizador) {
    const auto valor = lerValor(l.raiz, l.visao, chaveRuntimeWebView2, valorRuntimeWebView2);
    if (valor.empty()) continue;
    registrado = true;
    // A value left behind by a removed runtime names a folder without the DLL: the next place may hold
    // a working one.
    const std::filesystem::path pasta(valor);
    if (arquivoExiste(pasta / dllRuntimeWebView2)) return pastaRuntime{pasta, runtimeInstalado};
  }
  return falha(registrado ? "o Microsoft Edge WebView2 Runtime registrado não tem EmbeddedBrowserWebView.dll"
                          : "o Microsoft Edge WebView2 Runtime não está instalado");
}

bool runtimeWebView2Instalado() { return pastaSobrescrita().has_value() || versaoInstalada(); }

resultado<runtimeCarregado> carregarRuntimeWebView2() {
  auto pasta = pastaRuntimeWebView2();
  if (!pasta) return falha(pasta.error());
  const auto dll = pasta->pasta / dllRuntimeWebView2;
  // Its own dependencies are found beside it, never in the current folder.
  modulo m(LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!m.get()) return falha("não foi possível carregar " + utf8DoCaminho(dll) + ": " + textoErroSistema(GetLastError()));
  auto entrada = reinterpret_cast<entradaWebView2>(
      reinterpret_cast<void (*)()>(GetProcAddress(m.get(), "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!entrada) return falha("o WebView2 Runtime não oferece CreateWebViewEnvironmentWithOptionsInternal");
  // Once asked, the runtime may start work of its own in the DLL: it is never unloaded after this.
  m.manter();
  return runtimeCarregado{entrada, pasta->tipo};
}

}  // namespace brasaforte
