// The process-wide transfer thread: one libcurl multi handle, so every request of the process shares
// one pool of kept-alive connections and libcurl is only ever driven from one thread. Private to the
// HTTP client.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <optional>

namespace brasaforte {

// Runs `easy` (fully configured) on the transfer thread and returns its result once it has ended. The
// handle's callbacks run on that thread. Safe from any thread; after the process began to exit it
// returns CURLE_ABORTED_BY_CALLBACK without running anything.
//
// `prazo`, when given, is asked on the transfer thread at every turn of its loop for the moment the
// transfer must have ended by (nullopt: none for now); the thread wakes up for it, and a moment passed
// ends the transfer with CURLE_OPERATION_TIMEDOUT. It covers stretches where libcurl calls none of the
// handle's callbacks, such as a TLS handshake.
//
// `retomar`, when given, is asked at every turn while the transfer is paused (its write callback
// returned CURL_WRITEFUNC_PAUSE): true resumes it. acordar() makes the thread take a turn at once.
using prazoTransferencia = std::function<std::optional<std::chrono::steady_clock::time_point>()>;
using retomadaTransferencia = std::function<bool()>;
CURLcode transferir(CURL* easy, const prazoTransferencia& prazo = {}, const retomadaTransferencia& retomar = {});
void acordar();

}  // namespace brasaforte
