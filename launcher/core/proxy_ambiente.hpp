// The proxy settings the environment gives, read once: the HTTP client and the web views both follow
// them, so a player behind a proxy reaches the site the same way from either.
#pragma once

#include <string>

namespace brasaforte {

struct proxiesAmbiente {
  std::string https;     // HTTPS_PROXY, else https_proxy; "" = direct
  std::string http;      // HTTP_PROXY, else http_proxy; "" = direct
  std::string excecoes;  // NO_PROXY, else no_proxy, then loopback: "…,localhost,127.0.0.0/8,::1"
};

// The environment's proxies, read at the first call and fixed for the life of the process.
const proxiesAmbiente& proxyAmbiente();

// Reads them now from the environment (the first call of proxyAmbiente() does this once).
proxiesAmbiente lerProxyAmbiente();

}  // namespace brasaforte
