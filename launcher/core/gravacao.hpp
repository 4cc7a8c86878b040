// A writer that hashes (SHA-256) and writes to a file, on a thread of its own, the bytes handed to it,
// gathered into large blocks: the thread that receives a download never waits for the disk or the hash.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "arquivos.hpp"
#include "resultado.hpp"
#include "sha256.hpp"

namespace brasaforte {

class gravadorSha {
 public:
  // Starts the writing thread; `destino` must outlive this object. `aoLiberar`, when given, is called
  // on the writing thread each time a block has been written and there is room again.
  static resultado<std::unique_ptr<gravadorSha>> iniciar(arquivo& destino, std::function<void()> aoLiberar = {});
  ~gravadorSha();  // stops the thread without writing what is still pending
  gravadorSha(const gravadorSha&) = delete;
  gravadorSha& operator=(const gravadorSha&) = delete;

  // Appends bytes to the file and to the digest. false once writing has failed: see concluir(). Waits
  // for the writing thread only when `cabe` would have said false.
  bool acrescentar(std::string_view bytes);

  // Whether `n` bytes can be appended now without waiting for the disk (always true once writing has
  // failed: acrescentar then returns false at once).
  bool cabe(std::size_t n);

  // Writes what is pending and stops the thread. The digest as 64 lower-case hex digits, or the first
  // write error.
  resultado<std::string> concluir();

  // One block of bytes, aligned for direct writes.
  struct bloco {
    struct libera {
      void operator()(char* p) const;
    };
    std::unique_ptr<char, libera> dados;
    std::size_t usado = 0;
  };

 private:
  gravadorSha(arquivo& destino, sha256 sha, std::function<void()> aoLiberar);
  void trabalhar();
  bool entregarAtual();
  resultado<void> gravar(const bloco& b);  // writing thread  // hands the full current block to the thread, takes a free one

  arquivo& destino_;
  sha256 sha_;
  std::function<void()> aoLiberar_;
  bloco atual_;  // being filled by the receiving thread
  bool direta_ = false;  // direct writes while whole blocks go out (writing thread; concluir after the join)

  std::mutex m_;
  std::condition_variable mudou_;
  std::deque<bloco> cheios_, livres_;  // guarded by m_
  std::optional<std::string> erro_;                // guarded by m_
  bool fim_ = false;                               // guarded by m_
  std::thread escritor_;
};

}  // namespace brasaforte
