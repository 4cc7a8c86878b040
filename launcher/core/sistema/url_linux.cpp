// URL parts through libcurl's curl_url API.
#include "url.hpp"

#include <curl/curl.h>

#include <memory>

namespace brasaforte {

namespace {

struct fechaUrl {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using urlCurl = std::unique_ptr<CURLU, fechaUrl>;

struct liberaTexto {
  void operator()(char* p) const { curl_free(p); }
};
using textoCurl = std::unique_ptr<char, liberaTexto>;

// One part, or nothing when the URL has none (CURLUE_NO_USER, CURLUE_NO_HOST, ...).
bool parte(CURLU* u, CURLUPart qual, std::string* saida) {
  char* bruto = nullptr;
  if (curl_url_get(u, qual, &bruto, 0) != CURLUE_OK) return false;
  textoCurl dono(bruto);
  if (saida != nullptr && dono) *saida = dono.get();
  return true;
}

}  // namespace

resultado<partesUrl> partesDaUrl(std::string_view url) {
  urlCurl u(curl_url());
  if (!u) return falha("sem memória para analisar a URL");
  // curl_url_set wants a C string; an embedded NUL would silently cut the URL.
  const std::string texto(url);
  if (texto.find('\0') != std::string::npos) return falha("URL inválida");
  // Any scheme parses, so that a refusal on the scheme is the caller's decision.
  if (curl_url_set(u.get(), CURLUPART_URL, texto.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return falha("URL inválida");
  }
  partesUrl p{};
  if (!parte(u.get(), CURLUPART_SCHEME, &p.esquema)) return falha("URL inválida");
  p.temUsuario = parte(u.get(), CURLUPART_USER, nullptr) || parte(u.get(), CURLUPART_PASSWORD, nullptr);
  parte(u.get(), CURLUPART_HOST, &p.host);
  if (p.host.size() >= 2 && p.host.front() == '[' && p.host.back() == ']') {
    p.host = p.host.substr(1, p.host.size() - 2);
  }
  return p;
}

}  // namespace brasaforte
