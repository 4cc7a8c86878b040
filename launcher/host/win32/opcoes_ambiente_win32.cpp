// The environment options object (opcoes_ambiente_win32.hpp): plain getters and setters over COM.
#include "opcoes_ambiente_win32.hpp"

#include <atomic>
#include <utility>

namespace brasaforte {

namespace {

#ifndef BRASAFORTE_WEBVIEW2_ALVO
#error "BRASAFORTE_WEBVIEW2_ALVO: the runtime version of the SDK headers (cmake/webview2.cmake)"
#endif

// Getters hand out a copy the caller frees; an unset text is a null pointer, as the runtime expects of
// an option left at its default.
HRESULT copiar(const std::wstring& valor, LPWSTR* saida) {
  if (!saida) return E_POINTER;
  *saida = nullptr;
  // Tested after the output is cleared, so an empty text succeeds with a null pointer, while a
  // null from copiaCom for a non-empty text is reported as lack of memory.
  if (valor.empty()) return S_OK;
  *saida = copiaCom(valor);
  return *saida ? S_OK : E_OUTOFMEMORY;
}

// Lives by its reference count: the destructor is private, so it can't sit on the stack or be
// deleted from outside, and only Release destroys it.
class opcoes final : public ICoreWebView2EnvironmentOptions {
 public:
  explicit opcoes(std::wstring argumentos) : argumentos_(std::move(argumentos)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** saida) override {
    if (!saida) return E_POINTER;
    if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions) || IsEqualIID(riid, IID_IUnknown)) {
      *saida = static_cast<ICoreWebView2EnvironmentOptions*>(this);
      // The pointer handed out carries its own reference, which the receiver gives back with
      // Release.
      AddRef();
      return S_OK;
    }
    *saida = nullptr;
    return E_NOINTERFACE;  // the later options interfaces: their defaults
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The decrement's own result is kept: with two threads releasing, just one sees zero, and
    // after the delete refs_ can no longer be read for the return value.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* v) override { return copiar(argumentos_, v); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR v) override { return definir(argumentos_, v); }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* v) override { return copiar(idioma_, v); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR v) override { return definir(idioma_, v); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* v) override { return copiar(alvo_, v); }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR v) override { return definir(alvo_, v); }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* v) override {
    if (!v) return E_POINTER;
    *v = sso_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL v) override {
    sso_ = v;
    return S_OK;
  }

 private:
  ~opcoes() = default;
  // Null and L"" both empty the field, and copiar then gives it back as a null pointer.
  static HRESULT definir(std::wstring& campo, LPCWSTR v) {
    campo = v ? v : L"";
    return S_OK;
  }

  // Starts at one for the creator: a later AddRef and Release go 1, 2, 1 and leave the object
  // alive.
  std::atomic<ULONG> refs_{1};
  std::wstring argumentos_;
  std::wstring idioma_ = idiomaNavegador;
  // The runtime refuses options without it.
  std::wstring alvo_ = BRASAFORTE_WEBVIEW2_ALVO;
  BOOL sso_ = FALSE;
};

}  // namespace

// No AddRef here: the count of one set at construction is the reference the comPtr holds.
comPtr<ICoreWebView2EnvironmentOptions> opcoesAmbiente(std::wstring argumentos) {
  return comPtr<ICoreWebView2EnvironmentOptions>(new opcoes(std::move(argumentos)));
}

}  // namespace brasaforte
