// The HTTPS client every remote request of the launcher goes through.
//
// One process-wide transfer thread drives a libcurl multi handle, so every client shares one pool of
// kept-alive connections and may be used from any number of threads at once. Redirects are followed
// here, hop by hop (http and https only, 10 requests in all), so that each hop gets its own proxy choice
// and referrer. Proxies come only from the environment, read once; loopback is never proxied.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "resultado.hpp"

namespace brasaforte {

// What a GET does with the final response. Both run on the transfer thread.
struct receptor {
  // Called once with the final status, before any body byte. false: the body is not read.
  std::function<bool(long status)> inicio = [](long) { return true; };
  // Called with each piece of the decoded body. false: stop reading (the receiver knows why).
  std::function<bool(std::string_view pedaco)> dados = [](std::string_view) { return true; };
  // Asked before each piece with its size: false when the receiver cannot take it now without waiting
  // (its writer is behind). That one transfer then pauses, holding up no other request, and is asked
  // again whenever acordarTransferencias() is called, until it says true. Its time limit still runs.
  // Empty: every piece is taken at once.
  std::function<bool(std::size_t tamanho)> cabe;
};

// Wakes the transfer thread so that paused transfers ask their receivers again. Safe from any thread.
void acordarTransferencias();

class clienteHttp {
 public:
  // A client whose requests each have `limite` overall (connect, TLS, redirects, headers, body).
  explicit clienteHttp(std::chrono::milliseconds limite);

  // A copy with another overall limit; the transport is shared.
  clienteHttp comLimite(std::chrono::milliseconds limite) const;

  std::chrono::milliseconds limite() const { return limite_; }

  // One GET of `url`. Returns the final status, or the transport failure's text. A receiver that stops
  // the body early is not a failure.
  resultado<long> get(std::string_view url, const receptor& r) const;

 private:
  std::chrono::milliseconds limite_;
};

}  // namespace brasaforte
