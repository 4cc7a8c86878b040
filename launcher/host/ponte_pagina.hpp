// The page bridge, written once for every engine: the table of bound operations in binding order, their
// worker queues, the origin rule for calls and replies, and the routing of each reply back to its call.
// A backend supplies only its transport (transportePonte): the messages it receives with their sender's
// URL, the replies it posts, and the page script it installs. Platform-free; internal to the host. Every
// member belongs to the window's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dono_thread.hpp"
#include "janela.hpp"
#include "mensagens_ponte.hpp"
#include "resultado.hpp"
#include "trabalhador.hpp"

namespace brasaforte {

// Where a call's reply goes: the page stub's own number for the call, the token of the document that
// made it ("" when it named none; the reply carries it back), and the transport's handle for the message
// that carried it (0 when the transport keeps none).
struct destinoResposta {
  std::uint64_t id = 0;
  std::string documento;
  std::uint64_t canal = 0;
};

// What an engine does for the bridge. Called on the window's thread only.
class transportePonte {
 public:
  virtual ~transportePonte() = default;
  // The URL of the view's current top-level document; "" when there is none.
  virtual std::string documentoAtual() const = 0;
  // Replaces the page script installed before: every top-level document loaded afterwards runs it at
  // its start. An error when the engine refused it.
  virtual resultado<> instalar(const std::string& script) = 0;
  // Settles the call's promise in the page.
  virtual void responder(const destinoResposta& d, const resposta& r) = 0;
  // The call's document is no longer the view's (it went elsewhere): no reply may reach the view, and
  // whatever the transport holds for the call goes.
  virtual void esquecer(const destinoResposta&) {}
};

// Queues work for the window's thread: safe from any thread, and must outlive the window, dropping the
// work once the window is gone (a worker may finish after that).
using despachante = std::function<void(std::function<void()>)>;

class pontePagina {
 public:
  // `canal`: the transport's lines of the page script (see scriptPonte).
  pontePagina(origem permitida, std::string canal, transportePonte& t, despachante d);
  // Calls still running are left to end alone (see ~trabalhadorSerial); their replies are dropped with
  // the window's dispatch queue, which must be closed first.
  ~pontePagina();
  pontePagina(const pontePagina&) = delete;
  pontePagina& operator=(const pontePagina&) = delete;

  // Adds (or replaces) an operation and installs the script that defines every bound name. An error for
  // a name that is not a plain identifier, or the transport's when it refused the script.
  resultado<> vincular(const std::string& nome, operacao op, const std::string& fila);

  // Installs the script for the names bound so far (vincular does it after each name).
  resultado<> instalar();

  // A message as the page's stub posted it ("" when it was not a text), with the URL of the document
  // that sent it. Carried out only when that document and the view's current top-level one are both of
  // the allowed origin and the message is a complete call. A refusal is the error, with its text; the
  // call then has no reply (a transport that can answer only the sender may reject with the text).
  // A call to a name nobody bound is rejected with "operação desconhecida".
  resultado<> receber(std::string_view mensagem, std::string_view remetente, std::uint64_t canal = 0);

  // True when the view's current top-level document is of the allowed origin.
  bool documentoPermitido() const;

 private:
  struct vinculada {
    std::shared_ptr<const operacao> op;
    std::string fila;  // the worker queue its calls wait in
  };

  void liquidar(const destinoResposta& d, const resposta& r);

  [[no_unique_address]] donoThread dono_;  // the window's thread, which makes the bridge
  origem permitida_;
  std::string canal_;
  transportePonte& t_;
  despachante despachar_;
  std::map<std::string, vinculada> operacoes_;
  std::vector<std::string> nomes_;  // in binding order
  std::unique_ptr<filasTrabalho> trabalhadores_ = std::make_unique<filasTrabalho>();  // each started with its first call
};

// janela::vincular on every backend: the window's bridge binds the name; a window without one (no
// allowed origin) answers an error.
resultado<> vincularNaPonte(pontePagina* ponte, const std::string& nome, operacao op, const std::string& fila);

}  // namespace brasaforte
