// The environment options handed to the WebView2 runtime: the browser's extra command-line arguments and
// the runtime version these SDK headers target. The SDK's own class needs WRL, which mingw lacks.
// Internal to the Windows host.
#pragma once

#include <string>

#include "com_win32.hpp"
#include "webview2_win32.hpp"

namespace brasaforte {

// A new options object (one reference, the caller's): `argumentos` as AdditionalBrowserArguments, the
// headers' target version (cmake/webview2.cmake) as TargetCompatibleBrowserVersion, the rest as the
// runtime's defaults (no language, no single sign-on).
comPtr<ICoreWebView2EnvironmentOptions> opcoesAmbiente(std::wstring argumentos);

}  // namespace brasaforte
