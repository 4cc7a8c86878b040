// The proxy settings the environment gives, read once: the HTTP client and the web views both follow
// them, so a player behind a proxy reaches the site the same way from either.
#pragma once

#include <string>
#include <string_view>

namespace brasaforte {

// Each proxy is "" (direct) or a URL with its scheme written out in lower case: "http://host:3128",
// "socks5h://host:1080". A SOCKS5 proxy always resolves names itself ("socks5://" is read as
// "socks5h://"), as the web views' SOCKS5 client does: either way the player's own resolver never sees
// the names.
struct proxiesAmbiente {
  std::string https;     // HTTPS_PROXY, else https_proxy
  std::string http;      // HTTP_PROXY, else http_proxy
  std::string excecoes;  // NO_PROXY, else no_proxy, then loopback: "…,localhost,127.0.0.0/8,::1"
};

// The environment's proxies, read at the first call and fixed for the life of the process.
const proxiesAmbiente& proxyAmbiente();

// Reads them now from the environment (the first call of proxyAmbiente() does this once). A "*" among
// the exceptions means no proxy at all: both proxies come back "".
proxiesAmbiente lerProxyAmbiente();

// Whether a request to `host` (no port, no IPv6 brackets) goes direct under the list `excecoes` (the
// form of proxiesAmbiente::excecoes), by libcurl's rules: "*" alone matches everything; a name matches
// itself and its sub-domains (a leading "." is optional); an IP address matches itself; "a.b.c.d/n"
// matches that IPv4 range. Letter case is ignored. The Linux client hands the list to libcurl instead.
bool semProxy(std::string_view host, std::string_view excecoes);

}  // namespace brasaforte
