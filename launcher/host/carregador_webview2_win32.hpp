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

// Loads the runtime's DLL and asks it for an environment whose user data folder is `perfil`. On
// success `pronto` is called later, on this thread's message loop, with the outcome. The DLL stays
// loaded for the life of the process: the environment and everything made from it live in it.
resultado<> criarAmbienteWebView2(const std::filesystem::path& perfil, ICoreWebView2EnvironmentOptions* opcoes,
                                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* pronto);

}  // namespace brasaforte
