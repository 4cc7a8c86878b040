// The process-wide transfer thread: one libcurl multi handle, so every request of the process shares
// one pool of kept-alive connections and libcurl is only ever driven from one thread. Private to the
// HTTP client.
#pragma once

#include <curl/curl.h>

namespace brasaforte {

// Runs `easy` (fully configured) on the transfer thread and returns its result once it has ended. The
// handle's callbacks run on that thread. Safe from any thread; after the process began to exit it
// returns CURLE_ABORTED_BY_CALLBACK without running anything.
CURLcode transferir(CURL* easy);

}  // namespace brasaforte
