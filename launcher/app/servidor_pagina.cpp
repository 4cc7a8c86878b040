// libsoup 3 backend of the page server: one SoupServer on its own thread and GMainContext. Reads only
// the file tree it was given; writes nothing.
#include "servidor_pagina.hpp"

#include <libsoup/soup.h>

#include <future>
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

struct servidorPagina::estado {
  const arvoreUi* arvore;
  std::string host;  // "127.0.0.1:<porta>": the only Host header answered; written before serving
  std::unique_ptr<GMainContext, soltador<GMainContext, g_main_context_unref>> contexto;
  std::unique_ptr<GMainLoop, soltador<GMainLoop, g_main_loop_unref>> laco;
  std::thread fio;
};

namespace {

std::optional<std::string_view> cabecalho(const char* valor) {
  if (!valor) return std::nullopt;
  return std::string_view(valor);
}

// Carries the request into responderPedido (resposta_pagina.cpp) and its answer back into libsoup.
void atender(SoupServer*, SoupServerMessage* msg, const char* caminho, GHashTable*, gpointer dados) {
  const auto& e = *static_cast<const servidorPagina::estado*>(dados);
  SoupMessageHeaders* pedido = soup_server_message_get_request_headers(msg);
  const pedidoPagina p{
      .metodo = soup_server_message_get_method(msg),
      .caminho = caminho ? caminho : "",
      // get_list joins repeated headers, so two Host lines never pass as one.
      .host = cabecalho(soup_message_headers_get_list(pedido, "Host")),
      .faixa = cabecalho(soup_message_headers_get_one(pedido, "Range")),
  };
  const respostaPagina r = responderPedido(p, *e.arvore, e.host);
  soup_message_headers_remove(pedido, "Range");  // keeps libsoup's own range handling out

  soup_server_message_set_status(msg, r.status, nullptr);
  SoupMessageHeaders* resposta = soup_server_message_get_response_headers(msg);
  for (const auto& [nome, valor] : r.cabecalhos) soup_message_headers_replace(resposta, nome.c_str(), valor.c_str());
  // The bytes are the executable's own static data: handed over by pointer, never copied. For HEAD,
  // libsoup sends the same headers and leaves the body out.
  if (r.tipo) soup_server_message_set_response(msg, r.tipo, SOUP_MEMORY_STATIC, r.corpo.data(), r.corpo.size());
}

gboolean sairDoLaco(gpointer laco) {
  g_main_loop_quit(static_cast<GMainLoop*>(laco));
  return G_SOURCE_REMOVE;
}

// The server thread: creates, serves and destroys the SoupServer, all within its own context.
void servir(servidorPagina::estado* e, std::promise<resultado<std::string>>* pronto) {
  g_main_context_push_thread_default(e->contexto.get());
  {
    g_autoptr(SoupServer) servidor = soup_server_new(nullptr, nullptr);
    g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    g_autoptr(GSocketAddress) endereco = g_inet_socket_address_new(loopback, 0);
    g_autoptr(GError) erro = nullptr;
    if (!soup_server_listen(servidor, endereco, static_cast<SoupServerListenOptions>(0), &erro)) {
      pronto->set_value(falha(std::string("não foi possível escutar em 127.0.0.1: ") +
                              (erro ? erro->message : "erro desconhecido")));
      g_main_context_pop_thread_default(e->contexto.get());
      return;
    }
    guint16 porta = 0;
    if (GSList* ouvintes = soup_server_get_listeners(servidor)) {
      g_autoptr(GSocketAddress) local = g_socket_get_local_address(G_SOCKET(ouvintes->data), nullptr);
      if (local) porta = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
      g_slist_free(ouvintes);
    }
    if (porta == 0) {
      soup_server_disconnect(servidor);
      pronto->set_value(falha("não foi possível saber a porta do servidor local"));
      g_main_context_pop_thread_default(e->contexto.get());
      return;
    }
    e->host = "127.0.0.1:" + std::to_string(porta);
    soup_server_add_handler(servidor, nullptr, atender, e, nullptr);
    pronto->set_value(e->host);  // `pronto` is gone after this line

    g_main_loop_run(e->laco.get());
    soup_server_disconnect(servidor);
  }
  // Let the closed connections finish their clean-up in this context before leaving it.
  while (g_main_context_iteration(e->contexto.get(), FALSE)) {
  }
  g_main_context_pop_thread_default(e->contexto.get());
}

}  // namespace

servidorPagina::servidorPagina(const arvoreUi& arvore) : e_(std::make_unique<estado>()) { e_->arvore = &arvore; }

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
