// Opening a web link in the user's default browser. Platform-free interface; the system's opener is
// abrir_navegador_<plataforma>.cpp in the backend folder.
#pragma once

#include <string_view>

#include "resultado.hpp"

namespace brasaforte {

// Accepts only links that begin with "https://" or "http://" (exactly, in lower case); otherwise the
// error "link inválido". Starts the system's opener with the link as one argument, does not wait,
// and returns the start's error, if any.
resultado<void> abrirNavegador(std::string_view url);

// The system's opener for an accepted link, started without waiting (the backend's part).
resultado<void> abrirComSistema(std::string_view url);

}  // namespace brasaforte
