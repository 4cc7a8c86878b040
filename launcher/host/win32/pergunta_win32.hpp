// Asking the player about a site, as the permission and download questions of a Windows window do:
// the site's name under which an answer is kept, and the modal question box with buttons of our own
// words (a message box's buttons are otherwise in Windows' language). Internal to the Windows host;
// shows boxes owned by the window it is given.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace brasaforte {

// The site a question is about, as the player reads it: "https://exemplo.com.br" (port if any); the URL
// itself when it has no origin.
std::string origemDaPagina(std::wstring_view url);

// A modal question over `dono` with the buttons `sim` (IDYES, first) and `nao` (IDNO), `nao` the default
// unless `padraoSim`; true for `sim`. Texts in UTF-8.
bool perguntar(HWND dono, const std::string& texto, const std::string& sim, const std::string& nao,
               bool padraoSim = false);

}  // namespace brasaforte
