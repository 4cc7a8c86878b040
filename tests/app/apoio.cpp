// Test helpers (see apoio.hpp): temporary files and folders, scripts, /proc, raw loopback HTTP.
#include "apoio.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace brasaforte::teste {

namespace fs = std::filesystem;

pastaTemporaria::pastaTemporaria() {
  std::string modelo = (fs::temp_directory_path() / "brasaforte-app-XXXXXX").string();
  // mkdtemp replaces the six X characters inside the string's own buffer, so afterwards modelo
  // holds the real folder's name.
  if (!::mkdtemp(modelo.data())) std::abort();
  caminho_ = modelo;
}

pastaTemporaria::~pastaTemporaria() {
  std::error_code e;
  // The error_code overload reports failure without a filesystem exception, which must not leave a
  // destructor.
  fs::remove_all(caminho_, e);
}

void escrever(const fs::path& arquivo, std::string_view conteudo) {
  std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
  f.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ler(const fs::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void escreverScript(const fs::path& arquivo, std::string_view corpo) {
  escrever(arquivo, "#!/bin/sh\n" + std::string(corpo) + "\n");
  fs::permissions(arquivo, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::string scriptQueRegistra(const fs::path& registro) {
  const std::string r = registro.string();
  // Only shell built-ins and absolute paths: the tests run it with PATH narrowed down.
  return "printf '%s\\0' \"$(pwd)\" \"$@\" > '" + r + ".tmp' && /bin/mv '" + r + ".tmp' '" + r + "'";
}

// Polls every 20 ms against a fixed deadline. The file must appear complete, by a rename as in
// scriptQueRegistra, since it is read as soon as it exists.
std::optional<std::vector<std::string>> esperarRegistro(const fs::path& arquivo, std::chrono::milliseconds espera) {
  const auto limite = std::chrono::steady_clock::now() + espera;
  while (!fs::exists(arquivo)) {
    if (std::chrono::steady_clock::now() > limite) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<std::string> partes;
  std::string conteudo = ler(arquivo);
  std::size_t inicio = 0;
  for (std::size_t i = 0; i < conteudo.size(); ++i)
    if (conteudo[i] == '\0') {
      partes.push_back(conteudo.substr(inicio, i - inicio));
      inicio = i + 1;
    }
  return partes;
}

std::vector<int> filhosZumbis() {
  std::vector<int> zumbis;
  const std::string eu = std::to_string(::getpid());
  std::error_code e;
  for (const auto& entrada : fs::directory_iterator("/proc", e)) {
    const std::string nome = entrada.path().filename().string();
    if (nome.empty() || !std::isdigit(static_cast<unsigned char>(nome[0]))) continue;
    // /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold spaces, so parse after the last ')'.
    const std::string stat = ler(entrada.path() / "stat");
    const auto fecha = stat.rfind(')');
    if (fecha == std::string::npos) continue;
    std::istringstream resto(stat.substr(fecha + 1));
    std::string estado, pai;
    resto >> estado >> pai;
    // Only direct children count: the parent id in the stat line must equal this process's own.
    if (estado == "Z" && pai == eu) zumbis.push_back(std::stoi(nome));
  }
  return zumbis;
}

variavelTemporaria::variavelTemporaria(const char* nome, const char* valor) : nome_(nome) {
  // Copied now, since the setenv below may invalidate the pointer.
  if (const char* v = std::getenv(nome)) antes_ = v;
  if (valor)
    ::setenv(nome, valor, 1);
  else
    ::unsetenv(nome);
}

variavelTemporaria::~variavelTemporaria() {
  if (antes_)
    ::setenv(nome_.c_str(), antes_->c_str(), 1);
  else
    ::unsetenv(nome_.c_str());
}

int descritoresAbertos() {
  int n = 0;
  std::error_code e;
  // The increment with an error_code ends the count on an error instead of throwing.
  for (auto it = fs::directory_iterator("/proc/self/fd", e); !e && it != fs::directory_iterator(); it.increment(e)) ++n;
  return n - 1;  // the iterator's own
}

// The lookup is exact and lerResposta stores names in lower case, so ask for "content-length", not
// "Content-Length".
std::string respostaHttp::valor(const std::string& nome) const {
  const auto it = cabecalhos.find(nome);
  return it == cabecalhos.end() ? "" : it->second;
}

namespace {

int conectar(int porta) {
  // Close-on-exec keeps programs started by a test from inheriting the socket; a copy held there
  // would keep the connection open after this side closes it.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(porta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool enviarTudo(int fd, std::string_view bytes) {
  for (std::size_t enviado = 0; enviado < bytes.size();) {
    // Without MSG_NOSIGNAL, sending to a server that has gone would raise SIGPIPE and end the test
    // program; with it, send fails and the caller gets false. A partial send moves the offset on,
    // and the loop continues from there.
    const auto n = ::send(fd, bytes.data() + enviado, bytes.size() - enviado, MSG_NOSIGNAL);
    if (n <= 0) return false;
    enviado += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<respostaHttp> lerResposta(std::string_view bruto) {
  const auto fimCabecalhos = bruto.find("\r\n\r\n");
  if (fimCabecalhos == std::string_view::npos) return std::nullopt;
  respostaHttp r;
  std::istringstream linhas{std::string(bruto.substr(0, fimCabecalhos))};
  std::string linha;
  std::getline(linhas, linha);
  // "HTTP/1.1 200" is 12 characters long, with the status code at offsets 9 to 11; the length
  // check keeps the substr below in range.
  if (linha.rfind("HTTP/1.", 0) != 0 || linha.size() < 12) return std::nullopt;
  r.status = std::stoi(linha.substr(9, 3));
  while (std::getline(linhas, linha)) {
    // getline splits at the line feed, so the carriage return of each CRLF is still there.
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    const auto dois = linha.find(':');
    if (dois == std::string::npos) continue;
    std::string nome = linha.substr(0, dois);
    for (auto& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string valor = linha.substr(dois + 1);
    // For a value of blanks only, find_first_not_of gives npos and the whole string is erased,
    // leaving "".
    valor.erase(0, valor.find_first_not_of(" \t"));
    r.cabecalhos.emplace(std::move(nome), std::move(valor));
  }
  // Skips the four bytes of the blank-line separator; everything beyond them counts as body,
  // whatever Content-Length says.
  r.corpo = bruto.substr(fimCabecalhos + 4);
  return r;
}

std::optional<respostaHttp> trocar(int porta, std::string_view pedido) {
  const int fd = conectar(porta);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on every return below, including the one after a failed send.
  struct fechar {
    int fd;
    ~fechar() { ::close(fd); }
  } guarda{fd};
  if (!enviarTudo(fd, pedido)) return std::nullopt;
  std::string bruto;
  char bloco[16384];
  while (true) {
    const auto n = ::recv(fd, bloco, sizeof bloco, 0);
    // 0 means the server closed, and a negative value an error; either way, the bytes gathered so
    // far are parsed.
    if (n <= 0) break;
    bruto.append(bloco, static_cast<std::size_t>(n));
  }
  return lerResposta(bruto);
}

conexaoTeste::conexaoTeste(int porta) : fd_(conectar(porta)) {}

conexaoTeste::~conexaoTeste() {
  if (fd_ >= 0) ::close(fd_);
}

bool conexaoTeste::enviar(std::string_view bytes) { return fd_ >= 0 && enviarTudo(fd_, bytes); }

// Appends at most one block to recebido_. False means either the deadline passed or the connection
// ended, and fim_ tells which; esperarFim and esperarResposta build their loops on this. The
// deadline is an absolute time, so several reads share one time budget.
bool conexaoTeste::ler(std::chrono::steady_clock::time_point limite) {
  char bloco[65536];
  while (fd_ >= 0 && !fim_) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    if (resta.count() < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the remaining time is worked
    // out afresh.
    if (::poll(&p, 1, static_cast<int>(resta.count())) <= 0) continue;  // checked again at the top
    const auto n = ::recv(fd_, bloco, sizeof bloco, 0);
    if (n > 0) {
      recebido_.append(bloco, static_cast<std::size_t>(n));
      return true;
    }
    // An interrupted recv is tried again; any other error counts as the server's end, like a clean
    // close.
    if (n == 0 || errno != EINTR) fim_ = true;  // closed, or reset
  }
  return false;
}

bool conexaoTeste::esperarFim(std::chrono::milliseconds espera) {
  const auto limite = std::chrono::steady_clock::now() + espera;
  // ler also returns false at the deadline, so the result comes from fim_ and not from the loop.
  while (!fim_ && ler(limite)) {
  }
  return fim_;
}

std::optional<respostaHttp> conexaoTeste::esperarResposta(std::chrono::milliseconds espera) {
  const auto limite = std::chrono::steady_clock::now() + espera;
  // Parsing comes before reading, because an earlier call may already have brought the whole
  // response into recebido_.
  do {
    if (auto r = lerResposta(recebido_)) {
      const std::string n = r->valor("content-length");
      // With Content-Length 5 and 3 body bytes so far, reading goes on. A response without that
      // header never satisfies this test, so the wait ends in nullopt.
      if (!n.empty() && r->corpo.size() >= std::stoul(n)) {
        // Cuts off bytes beyond the declared length. recebido_ itself is not consumed, so another
        // call starts again from the first response.
        r->corpo.resize(std::stoul(n));
        return r;
      }
    }
  } while (ler(limite));
  return std::nullopt;
}

std::string pedido(std::string_view metodo, std::string_view alvo, const char* host, std::string_view extras) {
  std::string p = std::string(metodo) + " " + std::string(alvo) + " HTTP/1.1\r\n";
  if (host) p += "Host: " + std::string(host) + "\r\n";
  p += "Connection: close\r\n";
  // Added as it stands, so each extra header line must bring its own CRLF; the CRLF after it forms
  // the blank line that ends the headers.
  p += extras;
  p += "\r\n";
  return p;
}

}  // namespace brasaforte::teste
