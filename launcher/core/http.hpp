// The HTTPS client every remote request of the launcher goes through.
//
// Every client shares one pool of kept-alive connections and may be used from any number of threads at
// once. Redirects are followed here, hop by hop (http and https only, 10 requests in all), so that each
// hop gets its own proxy choice and referrer. Proxies come only from the environment, read once;
// loopback is never proxied.
//
// Where the receivers run differs by platform:
//  - Linux (libcurl): one process-wide transfer thread drives a multi handle; every request runs there,
//    and so do its receiver's calls. get() waits on the calling thread until the request has ended.
//  - Windows (WinHTTP, synchronous): each request runs on the thread that called get(), and so do its
//    receiver's calls; only its blocking WinHTTP calls run on a thread of the request's own, so that
//    the client keeps its time limits itself (http_win32.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "resultado.hpp"

namespace brasaforte {

// What a GET does with the final response. Called on the transfer thread on Linux, on get()'s calling
// thread on Windows (see above); never two at once for one GET.
struct receptor {
  // Called once with the final status, before any body byte. false: the body is not read.
  std::function<bool(long status)> inicio = [](long) { return true; };
  // Called with each piece of the decoded body. false: stop reading (the receiver knows why).
  std::function<bool(std::string_view pedaco)> dados = [](std::string_view) { return true; };
  // Asked before each piece with its size: false when the receiver cannot take it now without waiting
  // (its writer is behind). That one transfer then pauses, holding up no other request, and is asked
  // again whenever acordarTransferencias() is called, until it says true. Its time limit still runs.
  // (Linux: the transfer thread goes on with the others; Windows: the calling thread waits.)
  // Empty: every piece is taken at once.
  std::function<bool(std::size_t tamanho)> cabe;
  // Called right after an inicio that said true, with the length the response announces for the
  // decoded body, or -1 when it announces none (no Content-Length, or an encoded body, whose length
  // counts other bytes). Empty: not asked.
  std::function<void(std::int64_t anunciado)> tamanho;
};

// Makes paused transfers ask their receivers again (Linux: wakes the transfer thread; Windows: wakes the
// calling threads that wait). Safe from any thread.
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
