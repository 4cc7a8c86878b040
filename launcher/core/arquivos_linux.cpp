// POSIX backend of arquivos.hpp: open/lock/sync/link/copy through the system calls, errno in Portuguese.
// Touches only the files it is given, and /proc/self/exe (read-only, for its permission bits).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "arquivos.hpp"

namespace brasaforte {

namespace {

std::error_code erroAtual() { return {errno, std::generic_category()}; }

// Closes a descriptor on every path of the helpers below that do not hand it to an `arquivo`.
struct descritor {
  int fd = -1;
  explicit descritor(int f) : fd(f) {}
  descritor(const descritor&) = delete;
  descritor& operator=(const descritor&) = delete;
  ~descritor() {
    if (fd >= 0) ::close(fd);
  }
};

int abrirSemInterrupcao(const char* caminho, int flags, mode_t modo = 0) {
  int fd;
  do fd = ::open(caminho, flags | O_CLOEXEC, modo);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes all of `bytes` to `fd`, resuming after short writes and signals.
bool escreverTudo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Errors of link(2) that say this file system cannot give a file a second name, not that the operation
// itself is wrong: the caller copies instead.
bool vinculoImpossivel(int e) {
  return e == EPERM || e == EXDEV || e == EMLINK || e == ENOTSUP || e == EOPNOTSUPP || e == ENOSYS;
}

}  // namespace

std::string descricaoErro(std::error_code ec) {
  // On Linux the system and the generic categories both carry errno values.
  switch (ec.value()) {
    case EACCES: return "permissão negada";
    case EPERM: return "operação não permitida";
    case ENOSPC: return "sem espaço no disco";
    case EDQUOT: return "cota de disco excedida";
    case EROFS: return "sistema de arquivos somente leitura";
    case ENOENT: return "arquivo não encontrado";
    case EEXIST: return "o arquivo já existe";
    case EISDIR: return "é uma pasta";
    case ENOTDIR: return "parte do caminho não é uma pasta";
    case ENOTEMPTY: return "a pasta não está vazia";
    case EBUSY: return "arquivo em uso";
    case ETXTBSY: return "arquivo executável em uso";
    case EXDEV: return "os arquivos estão em sistemas de arquivos diferentes";
    case EMLINK: return "vínculos demais para o arquivo";
    case ENOTSUP: return "operação não suportada pelo sistema de arquivos";
    case EIO: return "erro de leitura ou gravação no disco";
    case ENAMETOOLONG: return "nome de arquivo longo demais";
    case ELOOP: return "links simbólicos demais no caminho";
    case EMFILE:
    case ENFILE: return "arquivos abertos demais";
    case ENOMEM: return "memória insuficiente";
    case EFBIG: return "arquivo grande demais para o sistema de arquivos";
    case EINVAL: return "argumento inválido";
    case EWOULDBLOCK: return "recurso temporariamente indisponível";
    case EINTR: return "operação interrompida";
    case EBADF: return "arquivo não está aberto";
    default: return "erro do sistema " + std::to_string(ec.value());
  }
}

arquivo::arquivo(arquivo&& outro) noexcept
    : id_(std::exchange(outro.id_, -1)), caminho_(std::move(outro.caminho_)) {}

arquivo& arquivo::operator=(arquivo&& outro) noexcept {
  if (this != &outro) {
    if (id_ >= 0) ::close(static_cast<int>(id_));
    id_ = std::exchange(outro.id_, -1);
    caminho_ = std::move(outro.caminho_);
  }
  return *this;
}

arquivo::~arquivo() {
  if (id_ >= 0) ::close(static_cast<int>(id_));
}

resultado<arquivo> arquivo::abrirOuCriar(const std::filesystem::path& p) {
  int fd = abrirSemInterrupcao(p.c_str(), O_RDWR | O_CREAT, 0666);
  if (fd < 0) return falha(erroArquivo("criar", p, erroAtual()));
  return arquivo(fd, p);
}

resultado<arquivo> arquivo::abrirExistente(const std::filesystem::path& p) {
  // Read-only is enough to lock and sync, and works on a file whose bits deny writing (an executable
  // installed 0555 passes those bits on to its update).
  int fd = abrirSemInterrupcao(p.c_str(), O_RDONLY);
  if (fd < 0) return falha(erroArquivo("abrir", p, erroAtual()));
  return arquivo(fd, p);
}

resultado<bool> arquivo::travar() {
  // flock locks belong to the open file description: two opens in one process exclude each other too.
  int r;
  do r = ::flock(static_cast<int>(id_), LOCK_EX | LOCK_NB);
  while (r < 0 && errno == EINTR);
  if (r == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  return falha(erroArquivo("travar", caminho_, erroAtual()));
}

bool arquivo::aindaNoLugar() const {
  struct stat aberto{}, nomeado{};
  if (::fstat(static_cast<int>(id_), &aberto) != 0 || ::stat(caminho_.c_str(), &nomeado) != 0) return false;
  return aberto.st_dev == nomeado.st_dev && aberto.st_ino == nomeado.st_ino;
}

resultado<void> arquivo::truncar() {
  if (::ftruncate(static_cast<int>(id_), 0) != 0) return falha(erroArquivo("esvaziar", caminho_, erroAtual()));
  return {};
}

resultado<void> arquivo::definirModo(unsigned modo) {
  if (::fchmod(static_cast<int>(id_), static_cast<mode_t>(modo & 0777)) != 0)
    return falha(erroArquivo("ajustar as permissões de", caminho_, erroAtual()));
  return {};
}

resultado<void> arquivo::escrever(std::string_view bytes) {
  if (!escreverTudo(static_cast<int>(id_), bytes)) return falha(erroArquivo("gravar", caminho_, erroAtual()));
  return {};
}

resultado<bool> arquivo::escreverDireto(std::string_view bytes) {
  ssize_t n;
  do n = ::write(static_cast<int>(id_), bytes.data(), bytes.size());
  while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EINVAL) return false;
  if (n < 0) return falha(erroArquivo("gravar", caminho_, erroAtual()));
  bytes.remove_prefix(static_cast<std::size_t>(n));
  if (!escreverTudo(static_cast<int>(id_), bytes)) return falha(erroArquivo("gravar", caminho_, erroAtual()));
  return true;
}

bool arquivo::escritaDireta(bool ligar) {
  int flags = ::fcntl(static_cast<int>(id_), F_GETFL);
  if (flags < 0) return false;
  flags = ligar ? (flags | O_DIRECT) : (flags & ~O_DIRECT);
  return ::fcntl(static_cast<int>(id_), F_SETFL, flags) == 0;
}

resultado<void> arquivo::sincronizar() {
  if (::fsync(static_cast<int>(id_)) != 0) return falha(erroArquivo("sincronizar", caminho_, erroAtual()));
  return {};
}

resultado<void> arquivo::fechar() {
  if (id_ < 0) return {};
  // The descriptor is gone after close(2) even when it fails (Linux): never retry it.
  int r = ::close(static_cast<int>(std::exchange(id_, -1)));
  if (r != 0 && errno != EINTR) return falha(erroArquivo("fechar", caminho_, erroAtual()));
  return {};
}

resultado<unsigned> modoDoExecutavel() {
  struct stat st{};
  if (::stat("/proc/self/exe", &st) != 0)
    return falha(erroArquivo("ler as permissões de", "/proc/self/exe", erroAtual()));
  return static_cast<unsigned>(st.st_mode & 0777);
}

resultado<duplicacao> duplicar(const std::filesystem::path& de, const std::filesystem::path& para) {
  if (::link(de.c_str(), para.c_str()) == 0) return duplicacao::vinculo;
  int e = errno;
  if (!vinculoImpossivel(e)) return falha(erroArquivo("criar", para, {e, std::generic_category()}));
  if (auto c = copiarSincronizado(de, para); !c) return falha(c.error());
  return duplicacao::copia;
}

resultado<void> copiarSincronizado(const std::filesystem::path& de, const std::filesystem::path& para) {
  descritor origem(abrirSemInterrupcao(de.c_str(), O_RDONLY));
  if (origem.fd < 0) return falha(erroArquivo("abrir", de, erroAtual()));
  struct stat st{};
  if (::fstat(origem.fd, &st) != 0) return falha(erroArquivo("ler", de, erroAtual()));
  // O_EXCL: never write through a file or link that someone else put at `para`.
  descritor destino(abrirSemInterrupcao(para.c_str(), O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 0777));
  if (destino.fd < 0) return falha(erroArquivo("criar", para, erroAtual()));

  auto desfazer = [&](std::string erro) -> resultado<void> {
    ::unlink(para.c_str());
    return falha(std::move(erro));
  };
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(origem.fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return desfazer(erroArquivo("ler", de, erroAtual()));
    }
    if (n == 0) break;
    if (!escreverTudo(destino.fd, {buffer.data(), static_cast<std::size_t>(n)}))
      return desfazer(erroArquivo("gravar", para, erroAtual()));
  }
  // The umask may have narrowed the bits at creation.
  if (::fchmod(destino.fd, st.st_mode & 0777) != 0)
    return desfazer(erroArquivo("ajustar as permissões de", para, erroAtual()));
  if (::fsync(destino.fd) != 0) return desfazer(erroArquivo("sincronizar", para, erroAtual()));
  int r = ::close(std::exchange(destino.fd, -1));
  if (r != 0 && errno != EINTR) return desfazer(erroArquivo("fechar", para, erroAtual()));
  return {};
}

resultado<void> sincronizarPasta(const std::filesystem::path& pasta) {
  std::filesystem::path p = pasta.empty() ? std::filesystem::path(".") : pasta;
  descritor d(abrirSemInterrupcao(p.c_str(), O_RDONLY | O_DIRECTORY));
  if (d.fd < 0) return falha(erroArquivo("abrir a pasta", p, erroAtual()));
  if (::fsync(d.fd) != 0) return falha(erroArquivo("sincronizar a pasta", p, erroAtual()));
  return {};
}

resultado<void> renomear(const std::filesystem::path& de, const std::filesystem::path& para) {
  if (::rename(de.c_str(), para.c_str()) != 0)
    return falha("erro ao renomear " + de.string() + " para " + para.string() + ": " + descricaoErro(erroAtual()));
  return {};
}

resultado<void> apagar(const std::filesystem::path& p) {
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return falha(erroArquivo("apagar", p, erroAtual()));
  return {};
}

}  // namespace brasaforte
