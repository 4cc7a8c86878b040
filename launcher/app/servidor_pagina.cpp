// libsoup 3 backend of the page server: one SoupServer on its own thread and GMainContext. Reads only
// the file tree it was given; writes nothing.
#include "servidor_pagina.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <string_view>
#include <thread>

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

// The Range header against a file of `tamanho` bytes. One range of the "bytes" unit is honoured
// (clamped to the file, as HTTP asks); a header that is malformed, of another unit or with several
// ranges is ignored and the whole file goes out.
// libsoup 3.2's own Range handling is not used: it sends a range that runs past the end unclamped,
// with an empty body.
struct faixa {
  enum { inteiro, parte, insatisfazivel } tipo = inteiro;
  std::size_t de = 0, ate = 0;  // inclusive, for `parte`
};

bool lerNumero(std::string_view texto, std::size_t& n) {
  if (texto.empty() || texto.size() > 18) return false;
  n = 0;
  for (char c : texto) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

faixa faixaPedida(const char* cabecalho, std::size_t tamanho) {
  if (!cabecalho) return {};
  std::string_view r = cabecalho;
  if (!r.starts_with("bytes=") || r.find(',') != std::string_view::npos) return {};
  r.remove_prefix(6);
  const auto traco = r.find('-');
  if (traco == std::string_view::npos) return {};
  const auto primeiro = r.substr(0, traco), ultimo = r.substr(traco + 1);
  std::size_t de = 0, ate = 0;
  if (primeiro.empty()) {  // "-n": the last n bytes
    if (!lerNumero(ultimo, ate)) return {};
    if (ate == 0 || tamanho == 0) return {faixa::insatisfazivel};
    return {faixa::parte, tamanho - std::min(ate, tamanho), tamanho - 1};
  }
  if (!lerNumero(primeiro, de)) return {};
  if (ultimo.empty())
    ate = tamanho ? tamanho - 1 : 0;
  else if (!lerNumero(ultimo, ate) || ate < de)
    return {};
  if (de >= tamanho) return {faixa::insatisfazivel};
  return {faixa::parte, de, std::min(ate, tamanho - 1)};
}

void responderStatus(SoupServerMessage* msg, guint status) {
  soup_server_message_set_status(msg, status, nullptr);
}

void atender(SoupServer*, SoupServerMessage* msg, const char* caminho, GHashTable*, gpointer dados) {
  const auto& e = *static_cast<const servidorPagina::estado*>(dados);

  // get_list joins repeated headers, so two Host lines never pass as one.
  const char* host = soup_message_headers_get_list(soup_server_message_get_request_headers(msg), "Host");
  if (!host || e.host != host) return responderStatus(msg, SOUP_STATUS_FORBIDDEN);

  const char* metodo = soup_server_message_get_method(msg);
  if (std::strcmp(metodo, SOUP_METHOD_GET) != 0 && std::strcmp(metodo, SOUP_METHOD_HEAD) != 0) {
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "GET, HEAD");
    return responderStatus(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
  }

  std::string_view nome = caminho ? caminho : "";
  if (nome == "/index.html") {
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Location", "./");
    return responderStatus(msg, SOUP_STATUS_MOVED_PERMANENTLY);
  }
  if (!nome.starts_with('/')) return responderStatus(msg, SOUP_STATUS_NOT_FOUND);
  nome.remove_prefix(1);
  if (nome.empty()) nome = "index.html";
  const auto it = e.arvore->find(nome);
  if (it == e.arvore->end()) return responderStatus(msg, SOUP_STATUS_NOT_FOUND);

  // The bytes are the executable's own static data: handed over by pointer, never copied. For HEAD,
  // libsoup sends the same headers and leaves the body out.
  const std::string_view dadosArquivo = it->second.dados;
  SoupMessageHeaders* pedido = soup_server_message_get_request_headers(msg);
  const faixa f = faixaPedida(soup_message_headers_get_one(pedido, "Range"), dadosArquivo.size());
  soup_message_headers_remove(pedido, "Range");  // keeps libsoup's own handling out
  SoupMessageHeaders* resposta = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(resposta, "Accept-Ranges", "bytes");
  switch (f.tipo) {
    case faixa::inteiro:
      responderStatus(msg, SOUP_STATUS_OK);
      soup_server_message_set_response(msg, it->second.tipo, SOUP_MEMORY_STATIC, dadosArquivo.data(),
                                       dadosArquivo.size());
      return;
    case faixa::parte:
      responderStatus(msg, SOUP_STATUS_PARTIAL_CONTENT);
      soup_message_headers_set_content_range(resposta, static_cast<goffset>(f.de), static_cast<goffset>(f.ate),
                                             static_cast<goffset>(dadosArquivo.size()));
      soup_server_message_set_response(msg, it->second.tipo, SOUP_MEMORY_STATIC, dadosArquivo.data() + f.de,
                                       f.ate - f.de + 1);
      return;
    case faixa::insatisfazivel:
      responderStatus(msg, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE);
      soup_message_headers_replace(resposta, "Content-Range",
                                   ("bytes */" + std::to_string(dadosArquivo.size())).c_str());
      return;
  }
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
