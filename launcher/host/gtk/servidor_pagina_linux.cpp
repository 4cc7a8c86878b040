// libsoup 3 backend of the page server: one SoupServer on its own thread and GMainContext, fed by a
// listening socket of our own so that every connection is counted, timed and closed here. Reads only
// the file tree it was given; writes nothing.
//
// Why the listener is ours: libsoup 3.2 has no connection limit and no idle timeout, and a kept-alive
// connection that the client closes between requests is never closed by it (its descriptor stays
// open for the life of the server). Connections handed in with soup_server_accept_iostream end after
// one answer, and libsoup lets them go on every path, which is what the limits below rely on.
#include "servidor_pagina.hpp"

#include <libsoup/soup.h>

#include <future>
#include <map>
#include <optional>
#include <string_view>
#include <thread>

#include "resposta_pagina.hpp"

namespace brasaforte {

namespace {
template <class T, void (*liberar)(T*)>
struct soltador {
  void operator()(T* p) const { liberar(p); }
};
}  // namespace

// One connection the server holds, and the moment it must be over by.
struct conexaoPagina {
  GSocket* socket;           // not owned: the entry goes when the socket does (a weak reference)
  GSource* prazo = nullptr;  // owned; attached to the server's context
};

struct servidorPagina::estado {
  const arvoreUi* arvore;
  limitesPagina limites;
  std::string host;  // "127.0.0.1:<porta>": the only Host header answered; written before serving
  std::unique_ptr<GMainContext, soltador<GMainContext, g_main_context_unref>> contexto;
  std::unique_ptr<GMainLoop, soltador<GMainLoop, g_main_loop_unref>> laco;
  std::thread fio;

  // Server thread only, from here on.
  SoupServer* servidor = nullptr;  // owned by servir()
  GSocket* ouvinte = nullptr;      // owned by servir()
  GSource* aceite = nullptr;       // owned; readability of `ouvinte`
  GSource* pausa = nullptr;        // owned; while accepting is paused after an error
  std::map<GSocket*, std::unique_ptr<conexaoPagina>> conexoes;
};

namespace {

using estado = servidorPagina::estado;

void largarFonte(GSource*& fonte) {
  if (!fonte) return;
  g_source_destroy(fonte);
  g_source_unref(fonte);
  fonte = nullptr;
}

// ---- Requests ------------------------------------------------------------------------------------

std::optional<std::string_view> cabecalho(const char* valor) {
  if (!valor) return std::nullopt;
  return std::string_view(valor);
}

// The request as responderPedido (resposta_pagina.cpp) sees it; the views live as long as `msg`.
pedidoPagina pedidoDe(SoupServerMessage* msg, const char* caminho) {
  SoupMessageHeaders* h = soup_server_message_get_request_headers(msg);
  // get_list joins repeated headers, so two Host lines never pass as one.
  return {
      .metodo = soup_server_message_get_method(msg),
      .caminho = caminho ? caminho : "",
      .host = cabecalho(soup_message_headers_get_list(h, "Host")),
      .faixa = cabecalho(soup_message_headers_get_one(h, "Range")),
      .comprimento = cabecalho(soup_message_headers_get_list(h, "Content-Length")),
      .transferencia = cabecalho(soup_message_headers_get_list(h, "Transfer-Encoding")),
  };
}

// Runs once the request line and headers are in, before any body. libsoup reads a body to its end
// before it sends any answer, even one set here; so a request ruled out by its head is taken away
// from libsoup, answered and closed at once, and its body is never read.
void recusarCedo(SoupServer*, SoupServerMessage* msg, const char* caminho, GHashTable*, gpointer dados) {
  const auto& e = *static_cast<const estado*>(dados);
  const respostaPagina r = responderPedido(pedidoDe(msg, caminho), *e.arvore, e.host);
  if (!r.imediata) return;  // served by atender
  g_autoptr(GIOStream) conexao = soup_server_message_steal_connection(msg);
  if (!conexao) return;
  // Never blocks the server's thread: a client that does not read loses what does not fit at once.
  GOutputStream* saida = g_io_stream_get_output_stream(conexao);
  const std::string bytes = cabecalhoResposta(r);
  if (G_IS_POLLABLE_OUTPUT_STREAM(saida) && g_pollable_output_stream_can_poll(G_POLLABLE_OUTPUT_STREAM(saida)))
    (void)g_pollable_output_stream_write_nonblocking(G_POLLABLE_OUTPUT_STREAM(saida), bytes.data(), bytes.size(),
                                                     nullptr, nullptr);
  (void)g_io_stream_close(conexao, nullptr, nullptr);
}

// Carries an accepted request into responderPedido and its answer back into libsoup.
void atender(SoupServer*, SoupServerMessage* msg, const char* caminho, GHashTable*, gpointer dados) {
  const auto& e = *static_cast<const estado*>(dados);
  const respostaPagina r = responderPedido(pedidoDe(msg, caminho), *e.arvore, e.host);
  soup_message_headers_remove(soup_server_message_get_request_headers(msg), "Range");  // keeps libsoup's own range handling out

  soup_server_message_set_status(msg, r.status, nullptr);
  SoupMessageHeaders* resposta = soup_server_message_get_response_headers(msg);
  for (const auto& [nome, valor] : r.cabecalhos) soup_message_headers_replace(resposta, nome.c_str(), valor.c_str());
  soup_message_headers_replace(resposta, "Connection", "close");  // one request per connection
  // The bytes are the executable's own static data: handed over by pointer, never copied. For HEAD,
  // libsoup sends the same headers and leaves the body out.
  if (r.tipo) soup_server_message_set_response(msg, r.tipo, SOUP_MEMORY_STATIC, r.corpo.data(), r.corpo.size());
}

// ---- Connections ---------------------------------------------------------------------------------
// Each accepted socket is counted until libsoup lets it go (a weak reference: no reference of ours is
// kept), and has one deadline for its whole life. A deadline missed shuts the socket down: libsoup
// then sees the end and lets the connection go. A shutdown, not a close: libsoup still holds the
// descriptor and may be waiting on it.

gboolean prazoVencido(gpointer dados) {
  auto& c = *static_cast<conexaoPagina*>(dados);
  g_source_unref(c.prazo);  // the dispatch holds its own reference until this returns
  c.prazo = nullptr;
  (void)g_socket_shutdown(c.socket, TRUE, TRUE, nullptr);
  return G_SOURCE_REMOVE;
}

void conexaoFechada(gpointer dados, GObject* socket) {
  auto& e = *static_cast<estado*>(dados);
  const auto it = e.conexoes.find(reinterpret_cast<GSocket*>(socket));
  if (it == e.conexoes.end()) return;
  largarFonte(it->second->prazo);
  e.conexoes.erase(it);
}

void entregar(estado& e, GSocket* socket) {
  g_autoptr(GSocketAddress) local = g_socket_get_local_address(socket, nullptr);
  g_autoptr(GSocketAddress) remoto = g_socket_get_remote_address(socket, nullptr);
  if (!local || !remoto) return;  // the client is already gone
  g_autoptr(GSocketConnection) conexao = g_socket_connection_factory_create_connection(socket);

  auto c = std::make_unique<conexaoPagina>(conexaoPagina{socket});
  c->prazo = g_timeout_source_new(static_cast<guint>(e.limites.prazo.count()));
  g_source_set_callback(c->prazo, prazoVencido, c.get(), nullptr);
  g_source_attach(c->prazo, e.contexto.get());
  e.conexoes.emplace(socket, std::move(c));
  g_object_weak_ref(G_OBJECT(socket), conexaoFechada, &e);
  // On failure libsoup keeps nothing: the socket goes with our references, and its entry with it.
  (void)soup_server_accept_iostream(e.servidor, G_IO_STREAM(conexao), local, remoto, nullptr);
}

void escutar(estado& e);

gboolean retomarAceite(gpointer dados) {
  auto& e = *static_cast<estado*>(dados);
  g_source_unref(e.pausa);  // as in prazoVencido
  e.pausa = nullptr;
  escutar(e);
  return G_SOURCE_REMOVE;
}

gboolean aceitar(GSocket* ouvinte, GIOCondition, gpointer dados) {
  auto& e = *static_cast<estado*>(dados);
  for (;;) {
    g_autoptr(GError) erro = nullptr;
    g_autoptr(GSocket) socket = g_socket_accept(ouvinte, nullptr, &erro);
    if (!socket) {
      if (g_error_matches(erro, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) return G_SOURCE_CONTINUE;
      // Out of descriptors, say: the listener stays readable, so wait a little instead of spinning.
      largarFonte(e.aceite);
      e.pausa = g_timeout_source_new(100);
      g_source_set_callback(e.pausa, retomarAceite, &e, nullptr);
      g_source_attach(e.pausa, e.contexto.get());
      return G_SOURCE_REMOVE;
    }
    if (e.conexoes.size() >= e.limites.conexoes) {
      (void)g_socket_close(socket, nullptr);
      continue;
    }
    entregar(e, socket);
  }
}

void escutar(estado& e) {
  e.aceite = g_socket_create_source(e.ouvinte, G_IO_IN, nullptr);
  g_source_set_callback(e.aceite, G_SOURCE_FUNC(aceitar), &e, nullptr);
  g_source_attach(e.aceite, e.contexto.get());
}

// Sockets still alive when the server is gone (none are expected) must not call back into `e`.
void esquecerConexoes(estado& e) {
  for (auto& [socket, c] : e.conexoes) {
    g_object_weak_unref(G_OBJECT(socket), conexaoFechada, &e);
    largarFonte(c->prazo);
  }
  e.conexoes.clear();
}

// The listening socket on 127.0.0.1, a port chosen by the system; non-blocking, closed on exec.
resultado<GSocket*> abrirOuvinte() {
  const auto erroDe = [](const GError* erro) {
    return falha(std::string("não foi possível escutar em 127.0.0.1: ") + (erro ? erro->message : "erro desconhecido"));
  };
  g_autoptr(GError) erro = nullptr;
  g_autoptr(GSocket) s = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &erro);
  if (!s) return erroDe(erro);
  g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  g_autoptr(GSocketAddress) endereco = g_inet_socket_address_new(loopback, 0);
  g_socket_set_blocking(s, FALSE);
  g_socket_set_listen_backlog(s, 128);  // a burst of connections waits here rather than being retried
  if (!g_socket_bind(s, endereco, FALSE, &erro) || !g_socket_listen(s, &erro)) return erroDe(erro);
  return static_cast<GSocket*>(g_steal_pointer(&s));
}

gboolean sairDoLaco(gpointer laco) {
  g_main_loop_quit(static_cast<GMainLoop*>(laco));
  return G_SOURCE_REMOVE;
}

// The server thread: creates, serves and destroys the listener and the SoupServer, all within its
// own context.
void servir(estado* e, std::promise<resultado<std::string>>* pronto) {
  g_main_context_push_thread_default(e->contexto.get());
  {
    auto aberto = abrirOuvinte();
    if (!aberto) {
      pronto->set_value(falha(aberto.error()));
      g_main_context_pop_thread_default(e->contexto.get());
      return;
    }
    g_autoptr(GSocket) ouvinte = *aberto;
    g_autoptr(GSocketAddress) local = g_socket_get_local_address(ouvinte, nullptr);
    const guint16 porta = local ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local)) : 0;
    if (porta == 0) {
      pronto->set_value(falha("não foi possível saber a porta do servidor local"));
      g_main_context_pop_thread_default(e->contexto.get());
      return;
    }
    g_autoptr(SoupServer) servidor = soup_server_new(nullptr, nullptr);
    soup_server_add_early_handler(servidor, nullptr, recusarCedo, e, nullptr);
    soup_server_add_handler(servidor, nullptr, atender, e, nullptr);
    e->servidor = servidor;
    e->ouvinte = ouvinte;
    e->host = "127.0.0.1:" + std::to_string(porta);
    escutar(*e);
    pronto->set_value(e->host);  // `pronto` is gone after this line

    g_main_loop_run(e->laco.get());
    largarFonte(e->aceite);
    largarFonte(e->pausa);
    (void)g_socket_close(ouvinte, nullptr);
    soup_server_disconnect(servidor);
  }
  // Let the closed connections finish their clean-up in this context before leaving it.
  while (g_main_context_iteration(e->contexto.get(), FALSE)) {
  }
  esquecerConexoes(*e);
  e->servidor = nullptr;
  e->ouvinte = nullptr;
  g_main_context_pop_thread_default(e->contexto.get());
}

}  // namespace

servidorPagina::servidorPagina(const arvoreUi& arvore, limitesPagina limites) : e_(std::make_unique<estado>()) {
  e_->arvore = &arvore;
  e_->limites = limites;
}

servidorPagina::~servidorPagina() { parar(); }

resultado<std::string> servidorPagina::iniciar() {
  if (e_->contexto) return falha("o servidor local já foi iniciado");
  e_->contexto.reset(g_main_context_new());
  e_->laco.reset(g_main_loop_new(e_->contexto.get(), FALSE));
  std::promise<resultado<std::string>> pronto;
  auto resposta = pronto.get_future();
  try {
    e_->fio = std::thread(servir, e_.get(), &pronto);
  } catch (const std::system_error&) {
    return falha("não foi possível criar a tarefa do servidor local");
  }
  auto r = resposta.get();
  if (!r) e_->fio.join();  // the thread ends right after a failed listen
  return r;
}

void servidorPagina::parar() {
  if (e_->fio.joinable()) {
    // A source in the server's own context rather than g_main_loop_quit from here: a quit that came
    // before g_main_loop_run would be forgotten by it.
    GSource* fonte = g_idle_source_new();
    g_source_set_callback(fonte, sairDoLaco, e_->laco.get(), nullptr);
    g_source_attach(fonte, e_->contexto.get());
    g_source_unref(fonte);
    e_->fio.join();
  }
}

}  // namespace brasaforte
