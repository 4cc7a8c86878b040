// Proxy and extra-certificate settings of the web views (rede_web_linux.hpp).
//
// Left to itself WebKit takes the desktop's proxy settings and sends even 127.0.0.1 through an
// environment proxy, the launcher's own page included. The HTTP client of the launcher takes proxies
// only from the environment and never proxies loopback; the web views are set to do the same.
#include "rede_web_linux.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "constantes.hpp"
#include "proxy_ambiente.hpp"

namespace brasaforte {

namespace {

// The exceptions list ("a, b,c") as separate host patterns for WebKit.
std::vector<std::string> hostsSemProxy(const std::string& lista) {
  std::vector<std::string> hosts;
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

// The proxy as GLib names it: its SOCKS5 client always resolves names through the proxy, under the
// scheme "socks5" ("socks5h" is unknown to it and fails every request).
std::string paraGlib(const std::string& proxy) {
  constexpr std::string_view socks5h = "socks5h://";
  return proxy.starts_with(socks5h) ? "socks5://" + proxy.substr(socks5h.size()) : proxy;
}

struct liberaProxy {
  void operator()(WebKitNetworkProxySettings* p) const { webkit_network_proxy_settings_free(p); }
};

}  // namespace

void dispensarProxy(WebKitWebsiteDataManager* dados) {
  webkit_website_data_manager_set_network_proxy_settings(dados, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
}

void aplicarProxyAmbiente(WebKitWebsiteDataManager* dados) {
  const auto& ambiente = proxyAmbiente();
  const auto hosts = hostsSemProxy(ambiente.excecoes);
  std::vector<const char*> ignorar;
  for (const auto& h : hosts) ignorar.push_back(h.c_str());
  ignorar.push_back(nullptr);
  // No default proxy: only the schemes the environment names go through one.
  std::unique_ptr<WebKitNetworkProxySettings, liberaProxy> ajustes(
      webkit_network_proxy_settings_new(nullptr, ignorar.data()));
  if (!ambiente.https.empty())
    webkit_network_proxy_settings_add_proxy_for_scheme(ajustes.get(), "https", paraGlib(ambiente.https).c_str());
  if (!ambiente.http.empty())
    webkit_network_proxy_settings_add_proxy_for_scheme(ajustes.get(), "http", paraGlib(ambiente.http).c_str());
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
