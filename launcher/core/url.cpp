// URL parts for the link checks (url.hpp), parsed here on every platform, so that a link is accepted
// or refused the same way on Linux and on Windows. The grammar is narrow on purpose and refuses where
// in doubt:
//   scheme    [A-Za-z][A-Za-z0-9+.-]* then "://", lower-cased ("https:/h", "https:h" do not parse)
//   user      everything before the first "@" of the authority, even empty, counts as present
//   host      not empty; letter case and a trailing dot kept; IPv6 without its brackets; IPv4 in any of
//             the inet_aton forms ("127.1", "0x7f.1") written as four decimal numbers; no percent
//             escapes ("discord%2Egg" does not parse: browsers would decode it, others would not)
//   port      digits only, at most 65535, may be empty
// Any byte at or below the space, and the characters no host name may hold, refuse the URL.
#include "url.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace brasaforte {

namespace {

bool letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digito(char c) { return c >= '0' && c <= '9'; }
bool hex(char c) { return digito(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One part of an IPv4 address in C notation: decimal, octal with a leading 0, hex with 0x.
std::optional<std::uint64_t> numeroIpv4(std::string_view p) {
  if (p.empty()) return std::nullopt;
  unsigned base = 10;
  if (p.size() > 1 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p.remove_prefix(2);
    if (p.empty()) return 0;
  } else if (p.size() > 1 && p[0] == '0') {
    base = 8;
    p.remove_prefix(1);
  }
  std::uint64_t n = 0;
  for (char c : p) {
    unsigned d;
    if (digito(c)) d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    if (d >= base) return std::nullopt;
    n = n * base + d;
    if (n > 0xffffffffu) return std::nullopt;
  }
  return n;
}

// The host as four decimal numbers when it is an IPv4 address in one of its short forms.
std::optional<std::string> ipv4Normalizado(std::string_view host) {
  std::vector<std::uint64_t> partes;
  while (true) {
    const auto ponto = host.find('.');
    auto n = numeroIpv4(host.substr(0, ponto));
    if (!n) return std::nullopt;
    partes.push_back(*n);
    if (ponto == std::string_view::npos) break;
    host.remove_prefix(ponto + 1);
    if (partes.size() == 4) return std::nullopt;
  }
  std::uint64_t valor = 0;
  for (std::size_t i = 0; i + 1 < partes.size(); ++i) {
    if (partes[i] > 255) return std::nullopt;
    valor |= partes[i] << (8 * (3 - i));
  }
  const std::uint64_t ultimo = partes.back();
  if (ultimo >= (std::uint64_t{1} << (8 * (5 - partes.size())))) return std::nullopt;
  valor |= ultimo;
  return std::to_string(valor >> 24) + "." + std::to_string((valor >> 16) & 255) + "." +
         std::to_string((valor >> 8) & 255) + "." + std::to_string(valor & 255);
}

constexpr std::string_view proibidosNoHost = " \r\n\t/:#?!@{}[]\\$'\"^`*<>=;,+&()%";

}  // namespace

resultado<partesUrl> partesDaUrl(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return falha("URL inválida");
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0 || !letra(url[0])) return falha("URL inválida");
  partesUrl p{};
  for (char c : url.substr(0, sep)) {
    if (!letra(c) && !digito(c) && c != '+' && c != '-' && c != '.') return falha("URL inválida");
    p.esquema += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  std::string_view autoridade = url.substr(sep + 3);
  autoridade = autoridade.substr(0, autoridade.find_first_of("/?#"));
  if (const auto arroba = autoridade.find('@'); arroba != std::string_view::npos) {
    p.temUsuario = true;
    autoridade.remove_prefix(arroba + 1);
  }
  std::string_view host, porta;
  if (autoridade.starts_with('[')) {
    const auto fecha = autoridade.find(']');
    if (fecha == std::string_view::npos || fecha < 2) return falha("URL inválida");
    host = autoridade.substr(1, fecha - 1);
    for (char c : host)
      if (!hex(c) && c != ':' && c != '.') return falha("URL inválida");
    const auto resto = autoridade.substr(fecha + 1);
    if (!resto.empty() && !resto.starts_with(':')) return falha("URL inválida");
    porta = resto.empty() ? resto : resto.substr(1);
  } else {
    const auto doisPontos = autoridade.find(':');
    host = autoridade.substr(0, doisPontos);
    porta = doisPontos == std::string_view::npos ? std::string_view() : autoridade.substr(doisPontos + 1);
    for (char c : host)
      if (proibidosNoHost.find(c) != std::string_view::npos) return falha("URL inválida");
  }
  if (porta.size() > 5) return falha("URL inválida");
  unsigned numero = 0;
  for (char c : porta) {
    if (!digito(c)) return falha("URL inválida");
    numero = numero * 10 + static_cast<unsigned>(c - '0');
  }
  if (numero > 65535) return falha("URL inválida");
  if (host.empty() && p.esquema != "file") return falha("URL inválida");
  if (!autoridade.starts_with('['))
    if (auto v4 = ipv4Normalizado(host)) {
      p.host = *v4;
      return p;
    }
  p.host = std::string(host);
  return p;
}

}  // namespace brasaforte
