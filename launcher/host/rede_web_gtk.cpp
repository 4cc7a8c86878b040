// Proxy and extra-certificate settings of the web views (rede_web_gtk.hpp).
//
// Left to itself WebKit takes the desktop's proxy settings and sends even 127.0.0.1 through an
// environment proxy, the launcher's own page included. The HTTP client of the launcher takes proxies
// only from the environment and never proxies loopback; the web views are set to do the same.
#include "rede_web_gtk.hpp"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "constantes.hpp"

namespace brasaforte {

namespace {

// The first of the variables that is set and not empty; lower case first, as curl and wget read them.
std::string variavel(const char* minuscula, const char* maiuscula) {
  for (const char* nome : {minuscula, maiuscula}) {
    const char* valor = std::getenv(nome);
    if (valor && *valor) return valor;
  }
  return {};
}

std::vector<std::string> hostsSemProxy() {
  std::vector<std::string> hosts = {"localhost", "127.0.0.0/8", "::1"};
  const std::string lista = variavel("no_proxy", "NO_PROXY");
  std::size_t inicio = 0;
  while (inicio <= lista.size()) {
    auto fim = lista.find(',', inicio);
    if (fim == std::string::npos) fim = lista.size();
    auto item = lista.substr(inicio, fim - inicio);
    const auto a = item.find_first_not_of(" \t");
    const auto b = item.find_last_not_of(" \t");
    if (a != std::string::npos) hosts.push_back(item.substr(a, b - a + 1));
    inicio = fim + 1;
  }
  return hosts;
}

struct liberaProxy {
  void operator()(WebKitNetworkProxySettings* p) const { webkit_network_proxy_settings_free(p); }
};

}  // namespace

void aplicarProxyAmbiente(WebKitWebsiteDataManager* dados) {
  const auto hosts = hostsSemProxy();
  std::vector<const char*> ignorar;
  for (const auto& h : hosts) ignorar.push_back(h.c_str());
  ignorar.push_back(nullptr);
  // No default proxy: only the schemes the environment names go through one.
  std::unique_ptr<WebKitNetworkProxySettings, liberaProxy> ajustes(
      webkit_network_proxy_settings_new(nullptr, ignorar.data()));
  if (const auto p = variavel("https_proxy", "HTTPS_PROXY"); !p.empty())
    webkit_network_proxy_settings_add_proxy_for_scheme(ajustes.get(), "https", p.c_str());
  if (const auto p = variavel("http_proxy", "HTTP_PROXY"); !p.empty())
    webkit_network_proxy_settings_add_proxy_for_scheme(ajustes.get(), "http", p.c_str());
  webkit_website_data_manager_set_network_proxy_settings(dados, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         ajustes.get());
}

void confiarCaExtra(WebKitWebContext* contexto) {
  if (caExtra.empty()) return;
  const std::string caminho(caExtra);
  GList* certificados = g_tls_certificate_list_new_from_file(caminho.c_str(), nullptr);
  const std::string hosts[] = {std::string(dominioOficial), "www." + std::string(dominioOficial)};
  for (GList* i = certificados; i; i = i->next)
    for (const auto& host : hosts)
      webkit_web_context_allow_tls_certificate_for_host(contexto, G_TLS_CERTIFICATE(i->data), host.c_str());
  g_list_free_full(certificados, g_object_unref);
}

}  // namespace brasaforte
