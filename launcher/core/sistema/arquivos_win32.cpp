// Win32 backend of arquivos.hpp. Touches only the files it is given.
//
// The lock of `.new` is a byte-range lock over the whole file (LockFileEx): Windows locks are held per
// handle, so two jobs in one process exclude each other as two processes do. Every handle is opened
// sharing read, write and delete, so that another job can open the file to probe its lock and the swap
// can rename it while it is open; nothing deletes or replaces a file before it holds (or has probed)
// its lock. Names are never followed: every open that looks at a name passes FILE_FLAG_OPEN_REPARSE_POINT,
// so a symbolic link or a junction planted at `.new` or `.old` is seen, and removed, as itself. A file's
// identity is its volume serial number and file index.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "arquivos.hpp"
#include "texto.hpp"

namespace brasaforte {

namespace {

constexpr DWORD compartilhar = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::error_code erroAtual() { return {static_cast<int>(GetLastError()), std::system_category()}; }

HANDLE comoHandle(std::intptr_t id) { return reinterpret_cast<HANDLE>(id); }

// Closes a handle on every path of the helpers below that do not hand it to an `arquivo`.
struct handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit handle(HANDLE x) : h(x) {}
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  ~handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool valido() const { return h != INVALID_HANDLE_VALUE; }
};

// The entry `p` itself, never what a link there points at; no access beyond reading its attributes.
HANDLE abrirEntrada(const std::filesystem::path& p, DWORD acesso) {
  return CreateFileW(p.c_str(), acesso, compartilhar, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

struct identidade {
  DWORD volume = 0, alto = 0, baixo = 0, vinculos = 0, atributos = 0;
  // `this` is the open handle's identity, `o` a name's. A handle's volume can read as 0 once its file was
  // renamed under it (Wine then no longer knows the handle's path); every name compared here lies in the
  // download's own folder, so on its volume, and the file index alone then decides.
  bool mesmaQue(const identidade& o) const {
    return (volume == o.volume || volume == 0) && alto == o.alto && baixo == o.baixo;
  }
  bool arquivoComum() const {
    return !(atributos & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
  }
};

bool identidadeDe(HANDLE h, identidade& id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return false;
  id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.nNumberOfLinks, info.dwFileAttributes};
  return true;
}

bool identidadeDe(const std::filesystem::path& p, identidade& id) {
  handle h(abrirEntrada(p, FILE_READ_ATTRIBUTES));
  return h.valido() && identidadeDe(h.h, id);
}

// Exclusive, without waiting, over every byte the file may ever have.
enum class trava { tomada, ocupada, erro };
trava travarHandle(HANDLE h) {
  OVERLAPPED ov{};
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &ov)) return trava::tomada;
  const DWORD e = GetLastError();
  return e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING ? trava::ocupada : trava::erro;
}

// Marks the entry behind `h` for deletion; it goes when the last handle to it closes.
bool marcarApagar(HANDLE h) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = TRUE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info);
}

}  // namespace

std::string descricaoErro(std::error_code ec) {
  if (ec.category() == std::generic_category()) {
    switch (static_cast<std::errc>(ec.value())) {
      case std::errc::permission_denied: return "permissão negada";
      case std::errc::no_such_file_or_directory: return "arquivo não encontrado";
      case std::errc::file_exists: return "o arquivo já existe";
      case std::errc::no_space_on_device: return "sem espaço no disco";
      default: return "erro do sistema " + std::to_string(ec.value());
    }
  }
  switch (static_cast<DWORD>(ec.value())) {
    case ERROR_ACCESS_DENIED: return "permissão negada";
    case ERROR_SHARING_VIOLATION: return "arquivo em uso";
    case ERROR_LOCK_VIOLATION: return "arquivo travado por outro programa";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "sem espaço no disco";
    case ERROR_WRITE_PROTECT: return "disco protegido contra gravação";
    case ERROR_FILE_NOT_FOUND: return "arquivo não encontrado";
    case ERROR_PATH_NOT_FOUND: return "parte do caminho não existe";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "o arquivo já existe";
    case ERROR_DIRECTORY: return "parte do caminho não é uma pasta";
    case ERROR_DIR_NOT_EMPTY: return "a pasta não está vazia";
    case ERROR_NOT_SAME_DEVICE: return "os arquivos estão em discos diferentes";
    case ERROR_FILENAME_EXCED_RANGE: return "nome de arquivo longo demais";
    case ERROR_INVALID_NAME: return "nome de arquivo inválido";
    case ERROR_TOO_MANY_OPEN_FILES: return "arquivos abertos demais";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "memória insuficiente";
    case ERROR_CRC:
    case ERROR_IO_DEVICE: return "erro de leitura ou gravação no disco";
    case ERROR_NOT_SUPPORTED: return "operação não suportada pelo sistema de arquivos";
    case ERROR_INVALID_HANDLE: return "arquivo não está aberto";
    case ERROR_INVALID_PARAMETER: return "argumento inválido";
    case ERROR_CANT_RESOLVE_FILENAME: return "links simbólicos demais no caminho";
    default: return "erro do sistema " + std::to_string(ec.value());
  }
}

arquivo::arquivo(arquivo&& outro) noexcept
    : id_(std::exchange(outro.id_, -1)), caminho_(std::move(outro.caminho_)) {}

arquivo& arquivo::operator=(arquivo&& outro) noexcept {
  if (this != &outro) {
    if (id_ >= 0) CloseHandle(comoHandle(id_));
    id_ = std::exchange(outro.id_, -1);
    caminho_ = std::move(outro.caminho_);
  }
  return *this;
}

arquivo::~arquivo() {
  if (id_ >= 0) CloseHandle(comoHandle(id_));
}

resultado<arquivo> criarTravado(const std::filesystem::path& p) {
  // Each round either creates the file or removes what no job holds at the name; a file that another
  // job creates between our removal and our creation is seen, locked, in the next round.
  for (int tentativa = 0; tentativa < 4; ++tentativa) {
    // CREATE_NEW fails on any existing entry, a link (even a dangling one) included: never followed.
    HANDLE h = CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, compartilhar, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      arquivo a(reinterpret_cast<std::intptr_t>(h), p);
      switch (travarHandle(h)) {
        case trava::tomada: return a;
        case trava::ocupada: return falha(std::string(mensagemOcupado));
        case trava::erro: return falha(erroArquivo("travar", p, erroAtual()));
      }
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      return falha(erroArquivo("criar", p, erroAtual()));
    handle antigo(abrirEntrada(p, GENERIC_READ | DELETE));
    if (!antigo.valido()) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) continue;  // gone meanwhile
      return falha(erroArquivo("criar", p, erroAtual()));
    }
    identidade id;
    if (!identidadeDe(antigo.h, id)) return falha(erroArquivo("criar", p, erroAtual()));
    if (id.arquivoComum() && id.vinculos == 1) {
      const trava t = travarHandle(antigo.h);
      if (t == trava::ocupada) return falha(std::string(mensagemOcupado));
      if (t == trava::erro) return falha(erroArquivo("travar", p, erroAtual()));
    }
    // A stale file, a link (the link itself), a second name of another file, an empty folder: the name
    // goes, what it pointed at stays. A folder with contents refuses, and is reported.
    if (!marcarApagar(antigo.h)) return falha(erroArquivo("remover", p, erroAtual()));
  }
  return falha(std::string(mensagemOcupado));
}

resultado<arquivo> abrirTravado(const std::filesystem::path& p) {
  HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, compartilhar, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return falha(erroArquivo("abrir", p, erroAtual()));
  arquivo a(reinterpret_cast<std::intptr_t>(h), p);
  identidade id;
  if (!identidadeDe(h, id)) return falha(erroArquivo("abrir", p, erroAtual()));
  if (!id.arquivoComum() || id.vinculos != 1)
    return falha("erro ao abrir " + textoDoCaminho(p) + ": não é um arquivo comum com um só nome");
  switch (travarHandle(h)) {
    case trava::tomada: return a;
    case trava::ocupada: return falha(std::string(mensagemOcupado));
    case trava::erro: break;
  }
  return falha(erroArquivo("travar", p, erroAtual()));
}

resultado<bool> arquivo::travar() {
  switch (travarHandle(comoHandle(id_))) {
    case trava::tomada: return true;
    case trava::ocupada: return false;
    case trava::erro: break;
  }
  return falha(erroArquivo("travar", caminho_, erroAtual()));
}

bool arquivo::aindaNoLugar() const {
  identidade aberto, nomeado;
  if (!identidadeDe(comoHandle(id_), aberto) || !aberto.arquivoComum() || aberto.vinculos != 1) return false;
  return identidadeDe(caminho_, nomeado) && nomeado.arquivoComum() && aberto.mesmaQue(nomeado);
}

bool arquivo::nomeadoPor(const std::filesystem::path& p) const {
  identidade aberto, nomeado;
  return identidadeDe(comoHandle(id_), aberto) && identidadeDe(p, nomeado) && nomeado.arquivoComum() &&
         aberto.mesmaQue(nomeado);
}

resultado<void> arquivo::definirModo(unsigned) { return {}; }  // Windows files carry no permission bits

resultado<void> arquivo::escrever(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD pedaco = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD escritos = 0;
    if (!WriteFile(comoHandle(id_), bytes.data(), pedaco, &escritos, nullptr))
      return falha(erroArquivo("gravar", caminho_, erroAtual()));
    bytes.remove_prefix(escritos);
  }
  return {};
}

// Unbuffered writes are chosen when a file is opened (FILE_FLAG_NO_BUFFERING) and cannot be turned on
// later: the downloads go through the system's cache.
bool arquivo::escritaDireta(bool ligar) { return !ligar; }

resultado<bool> arquivo::escreverDireto(std::string_view) { return false; }

resultado<void> arquivo::sincronizar() {
  if (!FlushFileBuffers(comoHandle(id_))) return falha(erroArquivo("sincronizar", caminho_, erroAtual()));
  return {};
}

resultado<void> arquivo::fechar() {
  if (id_ < 0) return {};
  if (!CloseHandle(comoHandle(std::exchange(id_, -1)))) return falha(erroArquivo("fechar", caminho_, erroAtual()));
  return {};
}

namespace {
// Reads up to `n` bytes at offset 0 of `h` (positioned reads: the file's own position is not moved).
resultado<std::string> lerDoInicio(HANDLE h, std::size_t n, const std::filesystem::path& p) {
  std::string bytes(n, '\0');
  std::size_t lidos = 0;
  while (lidos < n) {
    OVERLAPPED pos{};
    pos.Offset = static_cast<DWORD>(lidos);
    DWORD r = 0;
    const DWORD pedir = static_cast<DWORD>(std::min<std::size_t>(n - lidos, 1u << 20));
    if (!ReadFile(h, bytes.data() + lidos, pedir, &r, &pos)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return falha(erroArquivo("ler", p, erroAtual()));
    }
    if (r == 0) break;
    lidos += r;
  }
  bytes.resize(lidos);
  return bytes;
}
}  // namespace

resultado<std::string> arquivo::lerInicio(std::size_t n) const { return lerDoInicio(comoHandle(id_), n, caminho_); }

resultado<std::uint64_t> arquivo::tamanho() const {
  LARGE_INTEGER t{};
  if (!GetFileSizeEx(comoHandle(id_), &t)) return falha(erroArquivo("ler", caminho_, erroAtual()));
  return static_cast<std::uint64_t>(t.QuadPart);
}

resultado<std::string> lerComum(const std::filesystem::path& p, std::size_t limite) {
  handle h(CreateFileW(p.c_str(), GENERIC_READ, compartilhar, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr));
  if (!h.valido()) return falha(erroArquivo("abrir", p, erroAtual()));
  identidade id;
  if (GetFileType(h.h) != FILE_TYPE_DISK || !identidadeDe(h.h, id) || !id.arquivoComum())
    return falha("erro ao abrir " + textoDoCaminho(p) + ": não é um arquivo comum");
  return lerDoInicio(h.h, limite, p);
}

resultado<unsigned> modoDoExecutavel() { return 0u; }  // no permission bits to pass on

resultado<duplicacao> duplicar(const std::filesystem::path& de, const std::filesystem::path& para) {
  if (CreateHardLinkW(para.c_str(), de.c_str(), nullptr)) return duplicacao::vinculo;
  const DWORD e = GetLastError();
  if (e != ERROR_NOT_SAME_DEVICE && e != ERROR_INVALID_FUNCTION && e != ERROR_NOT_SUPPORTED &&
      e != ERROR_TOO_MANY_LINKS && e != ERROR_ACCESS_DENIED)
    return falha(erroArquivo("criar", para, {static_cast<int>(e), std::system_category()}));
  if (auto c = copiarSincronizado(de, para); !c) return falha(c.error());
  return duplicacao::copia;
}

resultado<void> copiarSincronizado(const std::filesystem::path& de, const std::filesystem::path& para) {
  handle origem(CreateFileW(de.c_str(), GENERIC_READ, compartilhar, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!origem.valido()) return falha(erroArquivo("abrir", de, erroAtual()));
  // CREATE_NEW: never write through a file or link that someone else put at `para`.
  handle destino(CreateFileW(para.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!destino.valido()) return falha(erroArquivo("criar", para, erroAtual()));
  auto desfazer = [&](std::string erro) -> resultado<void> {
    CloseHandle(std::exchange(destino.h, INVALID_HANDLE_VALUE));
    DeleteFileW(para.c_str());
    return falha(std::move(erro));
  };
  std::vector<char> buffer(1 << 20);
  for (;;) {
    DWORD lidos = 0;
    if (!ReadFile(origem.h, buffer.data(), static_cast<DWORD>(buffer.size()), &lidos, nullptr))
      return desfazer(erroArquivo("ler", de, erroAtual()));
    if (lidos == 0) break;
    DWORD escritos = 0;
    if (!WriteFile(destino.h, buffer.data(), lidos, &escritos, nullptr) || escritos != lidos)
      return desfazer(erroArquivo("gravar", para, erroAtual()));
  }
  if (!FlushFileBuffers(destino.h)) return desfazer(erroArquivo("sincronizar", para, erroAtual()));
  if (!CloseHandle(std::exchange(destino.h, INVALID_HANDLE_VALUE))) {
    DeleteFileW(para.c_str());
    return falha(erroArquivo("fechar", para, erroAtual()));
  }
  return {};
}

// NTFS journals its folder entries itself; renames asked with MOVEFILE_WRITE_THROUGH are on disk when
// they return.
resultado<void> sincronizarPasta(const std::filesystem::path&) { return {}; }

resultado<void> renomear(const std::filesystem::path& de, const std::filesystem::path& para) {
  if (!MoveFileExW(de.c_str(), para.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return falha(erroArquivo("renomear", de, erroAtual()));
  return {};
}

resultado<void> apagar(const std::filesystem::path& p) {
  if (DeleteFileW(p.c_str())) return {};
  const DWORD e = GetLastError();
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return {};
  return falha(erroArquivo("apagar", p, {static_cast<int>(e), std::system_category()}));
}

// Windows keeps the previous executable from being deleted while the launcher waiting on its successor
// runs from it, lock or no lock: a plain delete already leaves it alone then.
resultado<void> apagarSeLivre(const std::filesystem::path& p) { return apagar(p); }

resultado<void> liberar(const std::filesystem::path& p) {
  // The attributes of the entry itself: a link reports FILE_ATTRIBUTE_REPARSE_POINT, not its target's.
  const DWORD atributos = GetFileAttributesW(p.c_str());
  if (atributos == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return {};
    return falha(erroArquivo("remover", p, {static_cast<int>(e), std::system_category()}));
  }
  // A read-only file cannot be deleted until the attribute goes.
  if (atributos & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(p.c_str(), atributos & ~FILE_ATTRIBUTE_READONLY);
  // A directory link (junction or symbolic link) is removed as a folder entry; its target stays whole.
  const BOOL ok = (atributos & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(p.c_str()) : DeleteFileW(p.c_str());
  if (ok) return {};
  const DWORD e = GetLastError();
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return {};
  return falha(erroArquivo("remover", p, {static_cast<int>(e), std::system_category()}));
}

}  // namespace brasaforte
