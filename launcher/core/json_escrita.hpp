// The JSON writer for bridge replies and events: compact, map keys sorted, record fields in declaration
// order, "<" ">" "&" U+2028 U+2029 escaped, invalid UTF-8 written as U+FFFD.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "documentos.hpp"

namespace brasaforte {

std::string jsonTexto(std::string_view texto);                        // a JSON string
std::string jsonMapa(const std::map<std::string, std::string>& mapa);  // an object of texts, keys sorted
std::string jsonNoticias(const listaNoticias& lista);                 // array of records, or null

}  // namespace brasaforte
