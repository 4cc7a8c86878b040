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
using prazoTransferencia = std::function<std::optional<std::chrono::steady_clock::time_point>()>;
CURLcode transferir(CURL* easy, const prazoTransferencia& prazo = {});

}  // namespace brasaforte
