// The parts of a URL that the link checks look at, read by one parser on every platform (url.cpp).
#pragma once

#include <string>
#include <string_view>

#include "resultado.hpp"

namespace brasaforte {

struct partesUrl {
  std::string esquema;   // lower-cased by the parser
  bool temUsuario;       // user name or password present, even empty ("https://@h/")
  std::string host;      // letter case kept, IPv6 brackets removed, trailing dot kept; may be empty
};

// Parses an absolute URL (any scheme). Fails with "URL inválida" on anything outside url.cpp's grammar.
resultado<partesUrl> partesDaUrl(std::string_view url);

}  // namespace brasaforte
