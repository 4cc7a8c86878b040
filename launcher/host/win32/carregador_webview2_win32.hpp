// Finds the Microsoft Edge WebView2 Runtime and asks it for an environment, without the SDK's loader
// library (an MSVC build that mingw cannot link, or a DLL that would have to sit beside the
// executable). Internal to the Windows host.
//
// Where the runtime is, first match wins, as the runtime's reference for
// CreateCoreWebView2EnvironmentWithOptions orders its overrides:
//   1. the environment variable WEBVIEW2_BROWSER_EXECUTABLE_FOLDER (a fixed-version runtime);
//   2. the policy value Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder, in HKLM and
//      then HKCU, named after the executable's file name or "*" (a fixed-version runtime);
//   3. the installed runtime, which registers with Edge's updater: the value "EBWebView" of the key
//      EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5} names its version folder, read in
//      the 32-bit view of HKLM, in HKLM, then in HKCU.
// A folder holds EBWebView\x64\EmbeddedBrowserWebView.dll, whose export
// CreateWebViewEnvironmentWithOptionsInternal creates the environment. Folders given as REG_EXPAND_SZ
// are expanded; a relative override is taken from the executable's folder.
//
// Whether the runtime is installed at all is the updater's documented value "pv" of the key
// EdgeUpdate\Clients\{F3017226-…}: a version other than 0.0.0.0 in one of the same three places. A
// runtime that is installed (or named by an override) but cannot be used is not a missing one.
#pragma once

#include <filesystem>
#include <string>

#include "resultado.hpp"
#include "webview2_win32.hpp"

namespace brasaforte {

inline constexpr const wchar_t* chaveRuntimeWebView2 =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr const wchar_t* valorRuntimeWebView2 = L"EBWebView";
inline constexpr const wchar_t* chaveVersaoWebView2 =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr const wchar_t* valorVersaoWebView2 = L"pv";
inline constexpr const wchar_t* chavePoliticaPastaWebView2 =
    L"Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder";
inline constexpr const wchar_t* varPastaWebView2 = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
inline constexpr const wchar_t* dllRuntimeWebView2 = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// The entry point's kinds of runtime (its reference: 0 evergreen, 1 fixed version).
inline constexpr int runtimeInstalado = 0;
inline constexpr int runtimeFixo = 1;

struct pastaRuntime {
  std::filesystem::path pasta;  // holds dllRuntimeWebView2
  int tipo = runtimeInstalado;
};

// The runtime's folder by the order above. An error when none is named or the one named lacks the DLL;
// a folder named by an override is never replaced by the installed runtime.
resultado<pastaRuntime> pastaRuntimeWebView2();

// Whether a runtime is there to be used: an override names a folder, or "pv" names a version.
bool runtimeWebView2Instalado();

// The runtime's entry point: whether to hand the call to a runtime already running for the same user
// data folder (the SDK's loader passes true), the kind of runtime, the user data folder, the options,
// the completion handler, which the runtime calls later, on this thread's message loop, with the
// outcome.
using entradaWebView2 = HRESULT(STDMETHODCALLTYPE*)(bool, int, PCWSTR, IUnknown*,
                                                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

struct runtimeCarregado {
  entradaWebView2 entrada = nullptr;
  int tipo = runtimeInstalado;
};

// Loads the runtime's DLL and finds its entry point: an error when the runtime is not there or cannot
// be loaded. The DLL stays loaded for the life of the process: the environment and everything made from
// it live in it.
resultado<runtimeCarregado> carregarRuntimeWebView2();

}  // namespace brasaforte
