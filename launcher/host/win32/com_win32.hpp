// COM for the Windows host: an owner for interface pointers and for strings the callee allocated, the
// thread's apartment, and a callback object made from a function. Internal to the Windows backends.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace brasaforte {

// An owned COM interface pointer (one reference).
template <class T>
class comPtr {
 public:
  comPtr() = default;
  explicit comPtr(T* p) : p_(p) {}  // takes over a reference the caller owns
  comPtr(const comPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  comPtr(comPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  comPtr& operator=(comPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~comPtr() { reset(); }

  // A new reference to `p` (AddRef'd here).
  static comPtr compartilhar(T* p) {
    if (p) p->AddRef();
    return comPtr(p);
  }

  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** receber() {  // for an out parameter: releases what it held first
    reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// A string the callee allocated with CoTaskMemAlloc.
class textoCom {
 public:
  textoCom() = default;
  textoCom(const textoCom&) = delete;
  textoCom& operator=(const textoCom&) = delete;
  ~textoCom() { CoTaskMemFree(p_); }
  LPWSTR* receber() {
    CoTaskMemFree(std::exchange(p_, nullptr));
    return &p_;
  }
  std::wstring_view ver() const { return p_ ? std::wstring_view(p_) : std::wstring_view(); }

 private:
  LPWSTR p_ = nullptr;
};

// An HRESULT as the system's documentation writes it: "0x80070002".
inline std::string textoHresult(HRESULT hr) {
  char t[16];
  std::snprintf(t, sizeof t, "0x%08lX", static_cast<unsigned long>(hr));
  return t;
}

// A copy of `texto` in memory from CoTaskMemAlloc, for a COM getter's out string; null when out of memory.
inline LPWSTR copiaCom(std::wstring_view texto) {
  auto* p = static_cast<wchar_t*>(CoTaskMemAlloc((texto.size() + 1) * sizeof(wchar_t)));
  if (!p) return nullptr;
  texto.copy(p, texto.size());
  p[texto.size()] = L'\0';
  return p;
}

namespace detalhe {

template <class M>
struct argumentosInvoke;
template <class C, class... A>
struct argumentosInvoke<HRESULT (STDMETHODCALLTYPE C::*)(A...)> {
  using tipos = std::tuple<A...>;
};

template <class I, class F, class Args = typename argumentosInvoke<decltype(&I::Invoke)>::tipos>
class retornoCom;

// A COM object implementing one callback interface I (an ICoreWebView2…Handler, whose one method is
// Invoke) by calling `f` with Invoke's arguments. Starts with one reference, which the caller owns.
template <class I, class F, class... A>
class retornoCom<I, F, std::tuple<A...>> final : public I {
 public:
  retornoCom(const IID& iid, F f) : iid_(iid), f_(std::move(f)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** saida) override {
    if (!saida) return E_POINTER;
    if (IsEqualIID(riid, iid_) || IsEqualIID(riid, IID_IUnknown)) {
      *saida = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *saida = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Invoke(A... a) override { return f_(a...); }

 private:
  ~retornoCom() = default;
  const IID iid_;
  F f_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace detalhe

// The callback object for interface I, e.g.
//   auto h = retorno<ICoreWebView2WebMessageReceivedEventHandler>(
//       IID_ICoreWebView2WebMessageReceivedEventHandler,
//       [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) -> HRESULT { ... });
template <class I, class F>
comPtr<I> retorno(const IID& iid, F f) {
  return comPtr<I>(new detalhe::retornoCom<I, F>(iid, std::move(f)));
}

// The apartment of the calling thread: a single-threaded COM apartment for as long as this lives.
class apartamentoCom {
 public:
  apartamentoCom() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  apartamentoCom(const apartamentoCom&) = delete;
  apartamentoCom& operator=(const apartamentoCom&) = delete;
  ~apartamentoCom() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  HRESULT hr() const { return hr_; }

 private:
  HRESULT hr_;
};

}  // namespace brasaforte
