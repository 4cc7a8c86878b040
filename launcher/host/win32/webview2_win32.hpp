// The one place that includes the WebView2 SDK header (restored at build time, cmake/webview2.cmake),
// with what mingw-w64 needs around it:
// - "EventToken.h" comes from the shim in compat_webview2/ (mingw names it <eventtoken.h>);
// - __uuidof and IID_PPV_ARGS compile against these headers but do not link under mingw: use the
//   IID_… constants the header defines;
// - WebView2EnvironmentOptions.h needs WRL, which mingw lacks: opcoes_ambiente_win32.hpp implements
//   the options interface instead.
// Internal to the Windows host.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <WebView2.h>
