// Version comparison and the guard on the update URL.
//
// versaoMaior(a, b), by example (the rows of the test table):
//   "1.0.2"   > "1.0.1"      "1.1" > "1.0.1"      "2" > "1.0.1"      "1.0.1.1" > "1.0.1"
//   "v1.0.2"  > "1.0.1"      a lower-case "v" is dropped once
//   "1.0.1"   = "1.0.1"      "v1.0.1" = "1.0.1"    "1.0.1.0" = "1.0.1"  (equal: not greater)
//   "1.0.1.0.5" = "1.0.1"    only four components count
//   "V1.0.2"  = "0.0.2"      an upper-case "V" makes the first component unreadable: 0
//   "1.0.2-beta" = "1.0.0"   a component that is not a plain integer counts as 0
//   "1..2"    = "1.0.2"      an empty piece is a component worth 0
//   "+2"      = "2"          a sign is allowed; "-1" < "0"; "+" and "-" alone are 0
//   "010"     = "10"         leading zeros are plain decimal
//   "99999999999999999999" = "9223372036854775807"   beyond int64: saturated
//   "-99999999999999999999" = "-9223372036854775808"
#include "versao.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "constantes.hpp"
#include "texto.hpp"
#include "url.hpp"

namespace brasaforte {

namespace {

std::int64_t componente(std::string_view p) {
  bool negativo = false;
  if (!p.empty() && (p.front() == '+' || p.front() == '-')) {
    negativo = p.front() == '-';
    p.remove_prefix(1);
  }
  if (p.empty()) return 0;
  // Accumulated as a negative number, whose range reaches INT64_MIN.
  constexpr std::int64_t minimo = std::numeric_limits<std::int64_t>::min();
  std::int64_t v = 0;
  bool estourou = false;
  for (const char c : p) {
    if (c < '0' || c > '9') return 0;
    const int d = c - '0';
    if (v < (minimo + d) / 10) estourou = true;
    if (!estourou) v = v * 10 - d;
  }
  if (negativo) return estourou ? minimo : v;
  if (estourou || v == minimo) return std::numeric_limits<std::int64_t>::max();
  return -v;
}

std::array<std::int64_t, 4> componentes(std::string_view v) {
  if (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  std::array<std::int64_t, 4> n{};
  for (std::size_t i = 0; i < n.size(); ++i) {
    const auto ponto = v.find('.');
    n[i] = componente(v.substr(0, ponto));
    if (ponto == std::string_view::npos) break;
    v.remove_prefix(ponto + 1);
  }
  return n;
}

}  // namespace

bool versaoMaior(std::string_view a, std::string_view b) { return componentes(a) > componentes(b); }

std::string versaoLida(std::string_view v) {
  std::string texto;
  for (const auto n : componentes(v)) texto += (texto.empty() ? "" : ".") + std::to_string(n);
  return texto;
}

namespace {

// Whether every URL parser reads the same host out of `url`. They differ on a backslash (WHATWG parsers
// and browsers take it for "/", libcurl keeps it in the user information: "https://evil.example\@host/"
// names evil.example to one and host to the other), on more than one "@" (first or last), on
// percent-escapes in the host (decoded or not), on white space and control bytes (stripped or refused),
// on bytes beyond ASCII (converted to punycode or not) and on a scheme without "//" after it. Such a URL
// is refused outright rather than read one way.
bool autoridadeInequivoca(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7f) return false;
  const auto doisPontos = url.find(':');
  if (doisPontos == std::string_view::npos || url.substr(doisPontos + 1, 2) != "//") return false;
  std::string_view autoridade = url.substr(doisPontos + 3);
  autoridade = autoridade.substr(0, autoridade.find_first_of("/?#"));
  if (autoridade.find_first_of("\\%") != std::string_view::npos) return false;
  const auto arroba = autoridade.find('@');
  return arroba == std::string_view::npos || autoridade.find('@', arroba + 1) == std::string_view::npos;
}

}  // namespace

bool urlAtualizacaoOk(std::string_view url, const std::function<bool(std::string_view)>& hostOk) {
  if (!autoridadeInequivoca(url)) return false;
  const auto partes = partesDaUrl(url);
  if (!partes || partes->esquema != "https") return false;
  return hostOk(minusculasAscii(partes->host));
}

bool hostOficial(std::string_view host) {
  constexpr std::string_view www = "www.";
  return host == dominioOficial ||
         (host.size() == www.size() + dominioOficial.size() && host.starts_with(www) && host.ends_with(dominioOficial));
}

}  // namespace brasaforte
