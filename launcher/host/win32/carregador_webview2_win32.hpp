// Finds the installed Microsoft Edge WebView2 Runtime and asks it for an environment, without the SDK's
// loader library (an MSVC build that mingw cannot link, or a DLL that would have to sit beside the
// executable). Internal to the Windows host.
//
// The runtime registers itself with Edge's updater: the value "EBWebView" of the key
// EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5} names its version folder. A machine-wide
// install writes it in the 32-bit view of HKLM (or in HKLM itself), a per-user install in HKCU; they are
// read in that order. The folder holds EBWebView\x64\EmbeddedBrowserWebView.dll, whose export
// CreateWebViewEnvironmentWithOptionsInternal creates the environment.
#pragma once

#include <filesystem>

#include "resultado.hpp"
#include "webview2_win32.hpp"

namespace brasaforte {

inline constexpr const wchar_t* chaveRuntimeWebView2 =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr const wchar_t* valorRuntimeWebView2 = L"EBWebView";
inline constexpr const wchar_t* dllRuntimeWebView2 = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// The runtime's folder: the first "EBWebView" value (HKLM 32-bit view, HKLM, HKCU) that names a folder
// holding the DLL. An error when none does.
resultado<std::filesystem::path> pastaRuntimeWebView2();

// The runtime's entry point: whether to look for a running browser of the same user data folder (the
// SDK's loader passes true), the kind of runtime (0: the installed one, not a fixed-version copy), the
// user data folder, the options, the completion handler, which the runtime calls later, on this
// thread's message loop, with the outcome.
using entradaWebView2 = HRESULT(STDMETHODCALLTYPE*)(bool, int, PCWSTR, IUnknown*,
                                                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
inline constexpr int runtimeInstalado = 0;

// Loads the runtime's DLL and finds its entry point: an error when the runtime is not installed or
// cannot be loaded. The DLL stays loaded for the life of the process: the environment and everything
// made from it live in it.
resultado<entradaWebView2> carregarRuntimeWebView2();

}  // namespace brasaforte
