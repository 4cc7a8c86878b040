// The environment options handed to the WebView2 runtime: the browser's extra command-line arguments,
// the language of the runtime's own texts and of Accept-Language, and the runtime version these SDK
// headers target. The SDK's own class needs WRL, which mingw lacks.
// Internal to the Windows host.
#pragma once

#include <string>

#include "com_win32.hpp"
#include "webview2_win32.hpp"

namespace brasaforte {

// The player's language, for the find bar, print preview, error pages, dialogs and the game site.
inline constexpr const wchar_t* idiomaNavegador = L"pt-BR";

// A new options object (one reference, the caller's): `argumentos` as AdditionalBrowserArguments, the
// headers' target version (cmake/webview2.cmake) as TargetCompatibleBrowserVersion, idiomaNavegador as
// Language, the rest as the runtime's defaults (no single sign-on). A browser already running on the same
// user data folder with other options refuses the environment (ERROR_INVALID_STATE): changing any of
// these is safe only because the update hands the folder over (janela::soltarNavegador).
comPtr<ICoreWebView2EnvironmentOptions> opcoesAmbiente(std::wstring argumentos);

}  // namespace brasaforte
