// Network settings of a window's web views: the environment's proxies and, in test and demo builds, the
// extra trusted server certificates. Internal to the GTK backend.
#pragma once

#include <webkit2/webkit2.h>

namespace brasaforte {

// Proxies from HTTPS_PROXY/https_proxy and HTTP_PROXY/http_proxy, never for loopback nor for the hosts
// in NO_PROXY/no_proxy; read now, at the window's creation.
void aplicarProxyAmbiente(WebKitWebsiteDataManager* dados);

// No proxy at all, whatever the environment says: for a view that shows only the launcher's own
// loopback origin.
void dispensarProxy(WebKitWebsiteDataManager* dados);

// Trusts each certificate of the caExtra bundle (empty in product builds) for dominioOficial and
// "www." + dominioOficial. WebKitGTK trusts per server certificate, not per CA: the bundle holds the
// leaf too. An unreadable bundle trusts nothing more.
void confiarCaExtra(WebKitWebContext* contexto);

}  // namespace brasaforte
