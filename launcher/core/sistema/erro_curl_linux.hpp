// libcurl's transfer failures as the HTTP client's kinds of failure (politica_http.hpp). Private to the
// HTTP client.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "politica_http.hpp"

namespace brasaforte {

// The kind of failure `codigo` is.
erroHttp erroDeCurl(CURLcode codigo);

// One line: what failed, in the player's words only (it is shown on the page). `codigoProxy` is the
// CONNECT answer's status (0: none).
std::string textoErroCurl(CURLcode codigo, long codigoProxy = 0);

// libcurl's own detail (`detalhe`, its error buffer, or its text for the code) on one line, in English:
// for standard error, never for the page.
std::string detalheCurl(CURLcode codigo, std::string_view detalhe);

}  // namespace brasaforte
