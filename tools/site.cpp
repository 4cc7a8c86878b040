// The stand-in site's listeners (cpp-httplib), its per-path answers and faults, and its request log.
// Touches the served folder (read only), its sockets and its threads.
#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "proxy.hpp"
#include "standin.hpp"

namespace brasaforte::standin {
namespace {

// Deleters for unique_ptr, so that every early return in site::iniciar frees the OpenSSL objects
// it already holds.
struct liberaChave { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
struct liberaX509 { void operator()(X509* p) const { X509_free(p); } };
struct liberaBio { void operator()(BIO* p) const { BIO_free(p); } };

const std::map<std::string, std::string, std::less<>> tiposPorExtensao = {
    {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
    {".json", "application/json"},         {".js", "text/javascript"},
    {".css", "text/css"},                  {".png", "image/png"},
    {".jpg", "image/jpeg"},                {".jpeg", "image/jpeg"},
    {".svg", "image/svg+xml"},             {".ico", "image/x-icon"},
    {".txt", "text/plain; charset=utf-8"}, {".exe", "application/octet-stream"},
};

// The lookup is case-sensitive and the key includes the dot: ".html" is found, while ".HTML" gets
// the octet-stream fallback.
std::string tipoDoArquivo(const std::filesystem::path& p) {
  auto i = tiposPorExtensao.find(p.extension().string());
  return i == tiposPorExtensao.end() ? "application/octet-stream" : i->second;
}

// Counts each TLS connection once, when its first handshake completes.
int indiceContado() {
  // The index is reserved once per process and shared by all sites; the static's initialisation is
  // thread-safe.
  static int i = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return i;
}

}  // namespace

// Handlers on the server threads use this object through raw pointers, so it must stay at one
// address and outlive both listeners. site::parar joins their threads before it is destroyed.
struct site::impl {
  opcoes o;
  std::unique_ptr<httplib::SSLServer> https;
  std::unique_ptr<httplib::Server> http;
  proxy prx;
  int portaHttps = 0, portaHttp = 0, portaProxy = 0;
  std::thread fioHttps, fioHttp;
  // The atomics are updated from server threads without taking `mutex`.
  std::atomic<int> contagem{0};
  std::atomic<std::int64_t> bytesRedirecoes{0};
  std::atomic<bool> parando{false};
  std::mutex mutex;  // respostas, log, espera
  std::condition_variable espera;
  std::map<std::string, resposta> respostas;
  std::vector<requisicao> log;

  // OpenSSL calls this on many state changes. Only a finished handshake counts, and the mark left
  // in the connection's ex data keeps a later one on the same connection from counting again.
  static void informar(const SSL* ssl, int onde, int) {
    if (!(onde & SSL_CB_HANDSHAKE_DONE)) return;
    auto* s = const_cast<SSL*>(ssl);
    if (SSL_get_ex_data(s, indiceContado())) return;
    SSL_set_ex_data(s, indiceContado(), reinterpret_cast<void*>(1));
    // The app data is the impl pointer that site::iniciar stores in the context before listening.
    if (auto* eu = static_cast<impl*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)))) ++eu->contagem;
  }

  // Sleeps up to `d`, less when the site stops. false: stopping.
  bool dormir(std::chrono::milliseconds d) {
    std::unique_lock trava(mutex);
    // wait_for returns the predicate's value, so true means stopping and is inverted here. The
    // mutex is released during the wait, so other requests can go on.
    return !espera.wait_for(trava, d, [&] { return parando.load(); });
  }

  void atender(const httplib::Request& req, httplib::Response& res, bool seguro);
  void servirArquivo(const std::string& caminho, const httplib::Request& req, httplib::Response& res);
  void responder(const resposta& r, const httplib::Request& req, httplib::Response& res);
  void configurar(httplib::Server& s, bool seguro);
};

namespace {

// A body sent through a content provider: cpp-httplib then neither gzips it on its own nor buffers it.
void corpoFixo(httplib::Response& res, std::shared_ptr<const std::string> corpo, const std::string& tipo) {
  // An empty body needs no provider; only the type is set, and the status chosen by the caller
  // stays.
  if (corpo->empty()) {
    res.set_header("Content-Type", tipo);
    return;
  }
  // The lambda shares ownership of the body because the provider runs after the handler has
  // returned.
  res.set_content_provider(corpo->size(), tipo, [corpo](size_t inicio, size_t n, httplib::DataSink& sink) {
    return sink.write(corpo->data() + inicio, std::min(n, corpo->size() - inicio));
  });
}

std::string origem(const httplib::Request& req) {
  // Absolute form (a plain request through the proxy): keep only path and query.
  std::string alvo = req.target;
  if (alvo.starts_with("http://") || alvo.starts_with("https://")) {
    auto barra = alvo.find('/', alvo.find("//") + 2);
    alvo = barra == std::string::npos ? "/" : alvo.substr(barra);
  }
  return alvo;
}

// Without a '?', find gives npos and substr returns the whole target.
std::string caminhoSemConsulta(const std::string& alvo) { return alvo.substr(0, alvo.find('?')); }

}  // namespace

void site::impl::configurar(httplib::Server& s, bool seguro) {
  // A pending or slow answer holds one worker for its whole duration, so the pool size limits how
  // many can run together with other requests.
  s.new_task_queue = [] { return new httplib::ThreadPool(48); };
  s.set_keep_alive_max_count(1000);
  s.set_keep_alive_timeout(5);
  s.set_read_timeout(5);
  s.set_write_timeout(5);
  s.set_payload_max_length(1 << 20);
  auto h = [this, seguro](const httplib::Request& req, httplib::Response& res) { atender(req, res, seguro); };
  // One catch-all route: atender chooses the answer by path. cpp-httplib sends HEAD requests
  // through the Get handlers too.
  s.Get(".*", h);
}

void site::impl::atender(const httplib::Request& req, httplib::Response& res, bool seguro) {
  // The request is recorded before it is answered, so even one that is held or cut off appears in
  // the log. `viaProxy` is decided by asking the proxy whether the client's port is one of its
  // own.
  requisicao r{.metodo = req.method,
               .host = req.get_header_value("Host"),
               .caminho = origem(req),
               .userAgent = req.get_header_value("User-Agent"),
               .referer = req.get_header_value("Referer"),
               .cacheControl = req.get_header_value("Cache-Control"),
               .viaProxy = prx.ehDoProxy(req.remote_port),
               .https = seguro};
  if (o.registrarNoTerminal) {
    std::printf("%s %s %s%s ua=\"%s\"%s\n", seguro ? "https" : "http", r.metodo.c_str(), r.host.c_str(),
                r.caminho.c_str(), r.userAgent.c_str(), r.viaProxy ? " via-proxy" : "");
    // Flushes each line, as stdout may be block-buffered when it is not a terminal.
    std::fflush(stdout);
  }
  // The answer is copied under the lock and served after releasing it. responder may call dormir,
  // which locks the same non-recursive mutex, and a long answer must not block the others. A later
  // definir or remover does not alter an answer already under way.
  std::optional<resposta> definida;
  {
    std::lock_guard trava(mutex);
    log.push_back(r);
    // The key has no query, so "/a?salto=2" finds the same redirect chain as "/a".
    if (auto i = respostas.find(caminhoSemConsulta(r.caminho)); i != respostas.end()) definida = i->second;
  }
  if (definida) responder(*definida, req, res);
  else servirArquivo(caminhoSemConsulta(r.caminho), req, res);
}

namespace {

// The answer a file `<name>.resposta` describes (see opcoes::pasta), or none when there is no such file
// or it does not start with a status.
std::optional<resposta> respostaDaPasta(const std::filesystem::path& arquivo) {
  // The suffix goes after the full name: "index.html" is described by "index.html.resposta".
  // Binary mode keeps the body's bytes as they are.
  std::ifstream f(arquivo.string() + ".resposta", std::ios::binary);
  if (!f) return std::nullopt;
  std::string linha;
  if (!std::getline(f, linha)) return std::nullopt;
  // getline removes only the '\n', so files with CRLF line ends would keep a '\r' here.
  if (linha.ends_with('\r')) linha.pop_back();
  if (linha == "pendente") return pendente();
  resposta r;
  try {
    // stoi reads the leading number and ignores the rest, so "404 Not Found" gives 404; a line
    // with no number throws and yields no answer.
    r.status = std::stoi(linha);
  } catch (...) {
    return std::nullopt;
  }
  r.tipoConteudo = "text/plain";
  while (std::getline(f, linha)) {
    if (linha.ends_with('\r')) linha.pop_back();
    // The first blank line ends the headers, and everything after it is the body.
    if (linha.empty()) break;
    const auto sep = linha.find(':');
    if (sep == std::string::npos) continue;
    std::string nome = linha.substr(0, sep), valor = linha.substr(sep + 1);
    // Strips leading spaces only. A value made of spaces alone gives npos, and erase then empties
    // it.
    valor.erase(0, valor.find_first_not_of(' '));
    // Content-Type is kept apart from the other headers because corpoFixo sends it from
    // `tipoConteudo`; adding it to both would send it twice.
    if (strcasecmp(nome.c_str(), "Content-Type") == 0) r.tipoConteudo = valor;
    else r.cabecalhos.emplace_back(std::move(nome), std::move(valor));
  }
  std::ostringstream corpo;
  corpo << f.rdbuf();
  r.corpo = corpo.str();
  return r;
}

}  // namespace

void site::impl::servirArquivo(const std::string& caminho, const httplib::Request& req, httplib::Response& res) {
  // Every refusal below goes through this one 404 answer, whatever its cause.
  auto naoHa = [&] {
    res.status = 404;
    corpoFixo(res, std::make_shared<const std::string>("não encontrado\n"), "text/plain; charset=utf-8");
  };
  if (o.pasta.empty() || caminho.empty() || caminho[0] != '/') return naoHa();
  std::filesystem::path relativo = httplib::detail::decode_url(caminho.substr(1), false);
  for (const auto& parte : relativo)
    if (parte == "..") return naoHa();
  // A path ending in a slash means the folder's index: "/" gives "index.html" and "/a/" gives
  // "a/index.html".
  if (caminho.ends_with('/')) relativo /= "index.html";
  std::filesystem::path arquivo = o.pasta / relativo;
  // The description is tried before the file itself, so it wins when both exist and also works
  // when the plain file does not.
  if (auto r = respostaDaPasta(arquivo)) return responder(*r, req, res);
  std::error_code erro;
  // The error_code overload reports failures without throwing; missing files and folders both come
  // out as false.
  if (!std::filesystem::is_regular_file(arquivo, erro)) return naoHa();
  std::ifstream f(arquivo, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  res.status = 200;
  corpoFixo(res, std::make_shared<const std::string>(s.str()), tipoDoArquivo(arquivo));
}

// Turns one answer into cpp-httplib calls. `r` lives only until the handler returns, while content
// providers run after that, so they capture copies or shared ownership and never `r` itself.
void site::impl::responder(const resposta& r, const httplib::Request& req, httplib::Response& res) {
  using m = resposta::modo;
  for (const auto& [nome, valor] : r.cabecalhos) res.set_header(nome, valor);
  switch (r.tipo) {
    case m::fixa:
      res.status = r.status;
      corpoFixo(res, std::make_shared<const std::string>(r.corpo), r.tipoConteudo);
      return;
    case m::redirecao: {
      // `salto` carries the hops already made, so the chain needs no state on the server. With
      // `saltos` 3, the plain path leads to ?salto=1, that to ?salto=2, and that to `destino`:
      // three redirects.
      int feitos = req.has_param("salto") ? std::stoi(req.get_param_value("salto")) : 0;
      std::string proximo;
      if (feitos + 1 < r.saltos) proximo = caminhoSemConsulta(origem(req)) + "?salto=" + std::to_string(feitos + 1);
      else if (feitos + 1 == r.saltos) proximo = r.destino;
      if (proximo.empty()) {  // past the chain (saltos 0): the path's file
        servirArquivo(caminhoSemConsulta(origem(req)), req, res);
        return;
      }
      res.status = r.status;
      res.set_header("Location", proximo);
      // A positive size replaces the short text with a generated body whose bytes are counted in
      // `bytesRedirecoes`.
      if (r.tamanho > 0) {
        res.set_content_provider(static_cast<size_t>(r.tamanho), "application/octet-stream",
                                 [this](size_t inicio, size_t n, httplib::DataSink& sink) {
                                   // Writes at most 64 KiB per call; cpp-httplib calls again with
                                   // `inicio` advanced until the declared length is reached.
                                   std::string pedaco(std::min<size_t>(n, 1 << 16), '\0');
                                   for (size_t i = 0; i < pedaco.size(); ++i)
                                     pedaco[i] = byteGerado(static_cast<std::int64_t>(inicio + i));
                                   // Counts what is handed to the sink, before the result of the
                                   // write is known.
                                   bytesRedirecoes += static_cast<std::int64_t>(pedaco.size());
                                   return sink.write(pedaco.data(), pedaco.size());
                                 });
        return;
      }
      corpoFixo(res, std::make_shared<const std::string>("corpo do redirecionamento\n"), "text/plain");
      return;
    }
    // `corpo` is already compressed, so both modes send it as it is; `tamanho`, the decoded size,
    // plays no part here.
    case m::gzip:
    case m::bomba:
      res.status = 200;
      res.set_header("Content-Encoding", "gzip");
      corpoFixo(res, std::make_shared<const std::string>(r.corpo), r.tipoConteudo);
      return;
    case m::gerada:
      res.status = 200;
      // The bytes are made from their position as they are sent, so even a very large answer needs
      // only one small piece in memory at a time.
      res.set_content_provider(static_cast<size_t>(r.tamanho), r.tipoConteudo,
                               [](size_t inicio, size_t n, httplib::DataSink& sink) {
                                 std::string pedaco(std::min<size_t>(n, 1 << 16), '\0');
                                 for (size_t i = 0; i < pedaco.size(); ++i)
                                   pedaco[i] = byteGerado(static_cast<std::int64_t>(inicio + i));
                                 return sink.write(pedaco.data(), pedaco.size());
                               });
      return;
    case m::truncada:
    case m::reset: {
      res.status = 200;
      const SSL* ssl = req.ssl;
      bool reset = r.tipo == m::reset;
      auto enviar = static_cast<size_t>(r.enviar);
      // The declared size goes out as the length, and returning false abandons the response before
      // that length is reached. With 1000 declared and 300 to send, the first call writes 300
      // bytes and the second, at `inicio` 300, returns false.
      res.set_content_provider(static_cast<size_t>(r.tamanho), r.tipoConteudo,
                               [enviar, ssl, reset](size_t inicio, size_t n, httplib::DataSink& sink) {
                                 if (inicio < enviar) {
                                   std::string pedaco(std::min(n, enviar - inicio), 'x');
                                   return sink.write(pedaco.data(), pedaco.size());
                                 }
                                 // Linger 0: closing the socket now sends a reset instead of a FIN.
                                 if (reset && ssl) {
                                   linger l{1, 0};
                                   setsockopt(SSL_get_fd(ssl), SOL_SOCKET, SO_LINGER, &l, sizeof l);
                                 }
                                 return false;
                               });
      return;
    }
    case m::lenta: {
      res.status = r.status;
      auto corpo = std::make_shared<const std::string>(r.corpo);
      res.set_content_provider(corpo->size(), r.tipoConteudo,
                               [this, corpo, porVez = r.porVez, intervalo = r.intervalo](
                                   size_t inicio, size_t n, httplib::DataSink& sink) {
                                 // Waits before each piece, the first included: 10 bytes sent 4 at
                                 // a time take three waits, for 4, 4 and 2. When the site stops,
                                 // the wait ends early and the response is abandoned.
                                 if (!dormir(intervalo)) return false;
                                 return sink.write(corpo->data() + inicio, std::min({n, porVez, corpo->size() - inicio}));
                               });
      return;
    }
    case m::pendente: {
      // Holds the headers back until the site stops or the client goes away.
      int fd = req.ssl ? SSL_get_fd(req.ssl) : -1;
      while (dormir(std::chrono::milliseconds(50))) {
        if (fd < 0) continue;
        // poll with timeout 0 only looks, as the pause is in dormir. Readable data alone does not
        // end the wait: MSG_PEEK leaves it in place, and only a recv of 0, the end of the stream,
        // counts as the client leaving.
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        char c;
        if (::poll(&p, 1, 0) > 0 && ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) ||
                                     ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0))
          break;
      }
      res.status = 503;
      return;
    }
  }
}

site::site(std::unique_ptr<impl> i) : impl_(std::move(i)) {}
// The threads must be joined before impl_ is destroyed, because destroying a joinable std::thread
// terminates the process.
site::~site() { parar(); }

// Everything that can fail comes before the listener threads start, so an error return never
// leaves one running. The ports are bound first because the proxy needs their numbers.
resultado<std::unique_ptr<site>> site::iniciar(opcoes o) {
  auto eu = std::make_unique<impl>();
  eu->o = std::move(o);
  parCertificado folha;
  if (eu->o.folha) {
    folha = *eu->o.folha;
  } else {
    auto lido = lerSite(eu->o.certificados);
    if (!lido) return std::unexpected(lido.error());
    folha = *lido;
  }
  // The BIOs only point into `folha`, which must stay alive until both PEM reads are done.
  std::unique_ptr<BIO, liberaBio> bc(BIO_new_mem_buf(folha.certificado.data(), static_cast<int>(folha.certificado.size())));
  std::unique_ptr<BIO, liberaBio> bk(BIO_new_mem_buf(folha.chave.data(), static_cast<int>(folha.chave.size())));
  std::unique_ptr<X509, liberaX509> cert(PEM_read_bio_X509(bc.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_PKEY, liberaChave> chave(PEM_read_bio_PrivateKey(bk.get(), nullptr, nullptr, nullptr));
  if (!cert || !chave) return falha("certificado do site ilegível");

  eu->https = std::make_unique<httplib::SSLServer>(cert.get(), chave.get());
  if (!eu->https->is_valid()) return falha("servidor HTTPS inválido");
  SSL_CTX* ctx = eu->https->ssl_context();
  // Moving the unique_ptr into the site later does not move the impl itself, so this address stays
  // valid.
  SSL_CTX_set_app_data(ctx, eu.get());
  SSL_CTX_set_info_callback(ctx, &impl::informar);
  // HTTP/1.1 only: cpp-httplib speaks nothing else.
  eu->configurar(*eu->https, true);
  // The system picks a free port, so several sites can run side by side.
  eu->portaHttps = eu->https->bind_to_any_port("127.0.0.1");
  if (eu->portaHttps <= 0) return falha("HTTPS: não foi possível escutar");
  // When HTTP is off, `portaHttp` stays 0, and the proxy is given that 0.
  if (eu->o.http) {
    eu->http = std::make_unique<httplib::Server>();
    eu->configurar(*eu->http, false);
    eu->portaHttp = eu->http->bind_to_any_port("127.0.0.1");
    if (eu->portaHttp <= 0) return falha("HTTP: não foi possível escutar");
  }
  auto p = eu->prx.iniciar(eu->o.portaProxy, eu->portaHttps, eu->portaHttp);
  if (!p) return std::unexpected(p.error());
  eu->portaProxy = *p;
  eu->fioHttps = std::thread([s = eu->https.get()] { s->listen_after_bind(); });
  if (eu->http) eu->fioHttp = std::thread([s = eu->http.get()] { s->listen_after_bind(); });
  // stop() does nothing before the loop runs: wait for it.
  while (!eu->https->is_running() || (eu->http && !eu->http->is_running()))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return std::unique_ptr<site>(new site(std::move(eu)));
}

void site::parar() {
  auto& i = *impl_;
  // Only the first call does the work; the destructor's call after an explicit stop returns here.
  if (i.parando.exchange(true)) return;
  {
    // The empty lock closes a gap: a thread in dormir may have seen `parando` false but not yet
    // begun to wait, and without the lock it would miss the notification and sleep its full time.
    std::lock_guard trava(i.mutex);
  }
  // Sleeping handlers are woken before the joins, because a listener finishes only after its
  // workers do.
  i.espera.notify_all();
  i.prx.parar();
  if (i.https) i.https->stop();
  if (i.http) i.http->stop();
  if (i.fioHttps.joinable()) i.fioHttps.join();
  if (i.fioHttp.joinable()) i.fioHttp.join();
}

int site::portaHttps() const { return impl_->portaHttps; }
int site::portaHttp() const { return impl_->portaHttp; }
int site::portaProxy() const { return impl_->portaProxy; }
// `c` is appended unchanged, so it should start with '/'.
std::string site::urlHttps(std::string_view c) const { return "https://127.0.0.1:" + std::to_string(impl_->portaHttps) + std::string(c); }
std::string site::urlHttp(std::string_view c) const { return "http://127.0.0.1:" + std::to_string(impl_->portaHttp) + std::string(c); }
std::string site::urlProxy() const { return "http://127.0.0.1:" + std::to_string(impl_->portaProxy); }

// `caminho` must have no query, since atender removes it before the lookup; an existing answer for
// the path is replaced.
void site::definir(std::string caminho, resposta r) {
  std::lock_guard trava(impl_->mutex);
  impl_->respostas.insert_or_assign(std::move(caminho), std::move(r));
}

// Afterwards the path is served from the folder again, if there is one.
void site::remover(const std::string& caminho) {
  std::lock_guard trava(impl_->mutex);
  impl_->respostas.erase(caminho);
}

void site::limpar() {
  std::lock_guard trava(impl_->mutex);
  impl_->respostas.clear();
}

// Returns a copy made under the lock, as server threads may be adding to the log meanwhile.
std::vector<requisicao> site::requisicoes() const {
  std::lock_guard trava(impl_->mutex);
  return impl_->log;
}

// Clears only the site's own log; the proxy's list, the handshake count and the redirect bytes
// stay.
void site::esquecerRequisicoes() {
  std::lock_guard trava(impl_->mutex);
  impl_->log.clear();
}

std::vector<pedidoProxy> site::pedidosProxy() const { return impl_->prx.pedidos(); }

// Covers only the generated redirect bodies, not the short text sent with other redirects.
std::int64_t site::bytesDeRedirecoes() const { return impl_->bytesRedirecoes; }

// Counts TLS connections rather than requests, so several requests on one kept-alive connection
// add one.
int site::handshakes() const { return impl_->contagem.load(); }

}  // namespace brasaforte::standin
