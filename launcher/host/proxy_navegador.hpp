// The environment's proxies (proxy_ambiente.hpp, the same reading as the HTTP client) as command-line
// arguments of a Chromium-based browser, the WebView2 runtime's: a player behind a proxy reaches the
// site the same way from the page as from the launcher. Platform-free; used by the Windows host.
#pragma once

#include <string>

#include "proxy_ambiente.hpp"

namespace brasaforte {

// `--proxy-server="https=…;http=…" --proxy-bypass-list="…"`, or "" when the environment names no proxy
// (or NO_PROXY is "*"). The bypass list is the exceptions list in the browser's form: a name matches
// itself and its sub-domains ("a.b" → "a.b;*.a.b"), IPv6 addresses are bracketed, loopback is always
// there. A proxy or an exception holding anything but host, port and URL-scheme characters is left out
// rather than passed on: the text becomes part of a command line.
std::string argumentosProxy(const proxiesAmbiente& p);

}  // namespace brasaforte
