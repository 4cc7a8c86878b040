// POSIX backend of arquivos.hpp: open/lock/sync/link/copy through the system calls, errno in Portuguese.
// Touches only the files it is given, and /proc/self/exe (read-only, for its permission bits). Names
// that an update writes are never followed when they are links: someone who can write the executable's
// folder must not make the update write into a file of the player's.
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

// flock(2) without waiting: 0 taken, EWOULDBLOCK held by another open file description, or errno.
int travarSemEspera(int fd) {
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r < 0 && errno == EINTR);
  return r == 0 ? 0 : errno;
}

std::string naoComum(std::string_view acao, const std::filesystem::path& p) {
  return "erro ao " + std::string(acao) + " " + p.string() + ": não é um arquivo comum";
}

// Clears the entry at `p` so that a fresh file can be created there, unless a job holds it. Names are
// removed, never what they point at: a symbolic link goes and its target keeps its bytes; a second name
// of another file goes and that file stays under its other name.
resultado<void> tirarDoCaminho(const std::filesystem::path& p) {
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return falha(erroArquivo("criar", p, erroAtual()));
  }
  if (S_ISDIR(st.st_mode)) {
    if (::rmdir(p.c_str()) == 0 || errno == ENOENT) return {};
    return falha(erroArquivo("criar", p, {EISDIR, std::generic_category()}));  // its contents are not ours
  }
  descritor d(-1);
  if (S_ISREG(st.st_mode)) {
    // A job holds its file locked for as long as it writes or installs it. O_NONBLOCK: the name may have
    // become a pipe meanwhile.
    d.fd = abrirSemInterrupcao(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (d.fd >= 0) {
      if (int e = travarSemEspera(d.fd); e == EWOULDBLOCK) return falha(std::string(mensagemOcupado));
      else if (e != 0) return falha(erroArquivo("travar", p, {e, std::generic_category()}));
      struct stat aberto{};
      if (::fstat(d.fd, &aberto) != 0 || aberto.st_dev != st.st_dev || aberto.st_ino != st.st_ino)
        return {};  // replaced while we looked: the caller looks again
    } else if (errno == ENOENT || errno == ELOOP) {
      return {};  // gone or replaced meanwhile: the caller looks again
    } else if (errno != EACCES) {
      return falha(erroArquivo("abrir", p, erroAtual()));
    }
    // EACCES: bits that deny reading; no job can have opened it to write.
  }
  // Still locked by us when it is a regular file: no job can take it between the check and the unlink.
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return falha(erroArquivo("apagar", p, erroAtual()));
  return {};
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

resultado<bool> arquivo::travar() {
  // flock locks belong to the open file description: two opens in one process exclude each other too.
  int e = travarSemEspera(static_cast<int>(id_));
  if (e == 0) return true;
  if (e == EWOULDBLOCK) return false;
  return falha(erroArquivo("travar", caminho_, {e, std::generic_category()}));
}

resultado<arquivo> criarTravado(const std::filesystem::path& p) {
  // O_EXCL never opens what is already there, link or file: each round either creates the file or
  // clears one stale entry. More rounds than a few mean other jobs keep taking the name.
  for (int tentativa = 0; tentativa < 8; ++tentativa) {
    int fd = abrirSemInterrupcao(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno != EEXIST) return falha(erroArquivo("criar", p, erroAtual()));
      if (auto t = tirarDoCaminho(p); !t) return falha(t.error());
      continue;
    }
    arquivo a(fd, p);
    auto travado = a.travar();
    if (!travado) return falha(travado.error());
    // Between our create and our lock another job may have taken the fresh file for a stale one.
    if (*travado && a.aindaNoLugar()) return a;
  }
  return falha(std::string(mensagemOcupado));
}

resultado<arquivo> abrirTravado(const std::filesystem::path& p) {
  // Read-only is enough to lock and sync, and works on a file whose bits deny writing (an executable
  // installed 0555 passes those bits on to its update). O_NONBLOCK: a pipe at `p` must not hang us.
  for (int tentativa = 0; tentativa < 4; ++tentativa) {
    int fd = abrirSemInterrupcao(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ELOOP) return falha(naoComum("abrir", p));
      return falha(erroArquivo("abrir", p, erroAtual()));
    }
    arquivo a(fd, p);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return falha(naoComum("abrir", p));
    auto travado = a.travar();
    if (!travado) return falha(travado.error());
    if (!*travado) return falha(std::string(mensagemOcupado));
    // Deleted or replaced while we waited: the handle would name a file no longer at `p`.
    if (a.aindaNoLugar()) return a;
  }
  return falha(std::string(mensagemOcupado));
}

bool arquivo::aindaNoLugar() const {
  struct stat aberto{};
  if (::fstat(static_cast<int>(id_), &aberto) != 0) return false;
  return S_ISREG(aberto.st_mode) && aberto.st_nlink == 1 && nomeadoPor(caminho_);
}

bool arquivo::nomeadoPor(const std::filesystem::path& p) const {
  struct stat aberto{}, nomeado{};
  if (::fstat(static_cast<int>(id_), &aberto) != 0 || ::lstat(p.c_str(), &nomeado) != 0) return false;
  return aberto.st_dev == nomeado.st_dev && aberto.st_ino == nomeado.st_ino;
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

resultado<std::string> arquivo::lerInicio(std::size_t n) const {
  std::string bytes(n, '\0');
  std::size_t lidos = 0;
  while (lidos < n) {
    const ssize_t r = ::pread(static_cast<int>(id_), bytes.data() + lidos, n - lidos, static_cast<off_t>(lidos));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return falha(erroArquivo("ler", caminho_, erroAtual()));
    if (r == 0) break;
    lidos += static_cast<std::size_t>(r);
  }
  bytes.resize(lidos);
  return bytes;
}

resultado<std::uint64_t> arquivo::tamanho() const {
  struct stat st{};
  if (::fstat(static_cast<int>(id_), &st) != 0) return falha(erroArquivo("ler", caminho_, erroAtual()));
  return static_cast<std::uint64_t>(st.st_size);
}

resultado<std::string> lerComum(const std::filesystem::path& p, std::size_t limite) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer that never comes.
  descritor d(abrirSemInterrupcao(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (d.fd < 0) return falha(erroArquivo("abrir", p, erroAtual()));
  struct stat st{};
  if (::fstat(d.fd, &st) != 0) return falha(erroArquivo("abrir", p, erroAtual()));
  if (!S_ISREG(st.st_mode)) return falha(naoComum("abrir", p));
  std::string bytes(limite, '\0');
  std::size_t lidos = 0;
  while (lidos < limite) {
    const ssize_t r = ::read(d.fd, bytes.data() + lidos, limite - lidos);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return falha(erroArquivo("ler", p, erroAtual()));
    if (r == 0) break;
    lidos += static_cast<std::size_t>(r);
  }
  bytes.resize(lidos);
  return bytes;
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

resultado<void> apagarSeLivre(const std::filesystem::path& p) {
  descritor d(abrirSemInterrupcao(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (d.fd < 0) {
    if (errno == ENOENT) return {};
    return apagar(p);  // a link, or bits that deny reading: no job holds it open
  }
  if (int e = travarSemEspera(d.fd); e == EWOULDBLOCK) return falha(std::string(mensagemOcupado));
  return apagar(p);
}

resultado<void> liberar(const std::filesystem::path& p) {
  if (::unlink(p.c_str()) == 0 || errno == ENOENT) return {};
  if (errno != EISDIR && errno != EPERM) return falha(erroArquivo("apagar", p, erroAtual()));
  // unlink(2) refuses folders (EISDIR on Linux, EPERM elsewhere).
  if (::rmdir(p.c_str()) == 0 || errno == ENOENT) return {};
  return falha(erroArquivo("apagar", p, erroAtual()));
}

}  // namespace brasaforte
