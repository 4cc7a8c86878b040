// The blocking WinHTTP calls of one request, run on a thread of their own so that the caller can keep
// its deadlines whatever WinHTTP does: at a deadline the caller stops waiting and closes the request's
// handle, which ends the call where WinHTTP honours that (Windows). Where it does not (Wine's, on a
// server that accepts and never answers), the call goes on until its connection ends, touching nothing
// of the caller's: whatever a call uses, its function object owns. Internal to the WinHTTP client.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>

namespace brasaforte {

class chamadaComPrazo {
 public:
  using relogio = std::chrono::steady_clock;

  chamadaComPrazo();
  ~chamadaComPrazo();  // the thread ends as soon as its current call, if any, returns
  chamadaComPrazo(const chamadaComPrazo&) = delete;
  chamadaComPrazo& operator=(const chamadaComPrazo&) = delete;

  struct fim {
    bool noPrazo = false;  // false: the deadline came first; the call may still be running
    BOOL ok = FALSE;       // the call's result, and GetLastError() after it, when noPrazo
    DWORD erro = 0;
  };

  // Runs `f` on the thread and waits until it returns or `prazo()` passes. `prazo` is asked again
  // whenever `avisar` is called (from `f` itself, through the request's status callback), so that a
  // deadline may move as the call goes through its stages. Call again only after a call that ended
  // within its deadline.
  fim executar(std::function<BOOL()> f, const std::function<relogio::time_point()>& prazo);

  // What makes a waiting executar look at its deadline again: safe from any thread, and harmless once
  // this object is gone (a call given up on may still report its stages).
  std::function<void()> aviso() const;

  struct estado;

 private:
  std::shared_ptr<estado> e_;
};

}  // namespace brasaforte
