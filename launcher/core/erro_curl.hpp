// Portuguese texts for libcurl's transfer failures. Private to the HTTP client.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace brasaforte {

// One line: what failed, in the player's words, then libcurl's own detail in parentheses when it has
// one (`detalhe`, its error buffer). `codigoProxy` is the CONNECT answer's status (0: none).
std::string textoErroCurl(CURLcode codigo, std::string_view detalhe, long codigoProxy = 0);

}  // namespace brasaforte
