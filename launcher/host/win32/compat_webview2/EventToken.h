// WebView2.h includes "EventToken.h" as the Windows SDK spells it; mingw-w64 ships the same header as
// <eventtoken.h>, and file names are case-sensitive on the build machine. Only on the include path of
// the Windows host (launcher/host/CMakeLists.txt). Remove when mingw-w64 ships the capitalised name.
#pragma once
#include <eventtoken.h>
