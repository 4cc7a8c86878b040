// Asking the player about a site, as the permission and download questions of a Windows window do:
// the site's name under which an answer is kept, and the modal question box. Internal to the Windows
// host; shows boxes owned by the window it is given.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace brasaforte {

// The site a question is about, as the player reads it: "https://exemplo.com.br" (port if any); the URL
// itself when it has no origin.
std::string origemDaPagina(std::wstring_view url);

// A modal yes / no question over `dono`, "no" the default button; true for yes.
bool perguntar(HWND dono, const std::string& texto);

}  // namespace brasaforte
