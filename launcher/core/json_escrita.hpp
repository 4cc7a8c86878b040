// The JSON writer for bridge replies and events: compact, map keys sorted, record fields in declaration
// order, "<" ">" "&" U+2028 U+2029 escaped, invalid UTF-8 written as U+FFFD.
//
// The output is safe inside a <script> element and inside a JavaScript string evaluated as a script:
// no "<", ">", "&", raw line or paragraph separator, or control byte ever appears in it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documentos.hpp"

namespace brasaforte {

inline constexpr std::string_view jsonNulo = "null";

// A JSON string. Escapes: `"` \" , `\` \\ , \n \r \t, other bytes below 0x20 as \u00XX (lower-case
// hex), "<" ">" "&" as \u003c \u003e \u0026, U+2028 \u2028, U+2029 \u2029, each invalid UTF-8 byte
// \ufffd. Everything else is copied as it is.
std::string jsonTexto(std::string_view texto);

std::string jsonMapa(const std::map<std::string, std::string>& mapa);  // an object of texts, keys sorted
std::string jsonTextos(const std::optional<std::vector<std::string>>& lista);  // array of texts, or null
std::string jsonNoticia(const noticia& n);                            // {"data","titulo","resumo","tags"}
std::string jsonNoticias(const listaNoticias& lista);                 // array of records, or null

// Joins values that are already JSON texts: "a,b,c", the arguments of a script call such as
// `window.onAtualizacao(a,b)`.
std::string jsonArgumentos(const std::vector<std::string>& valores);

}  // namespace brasaforte
