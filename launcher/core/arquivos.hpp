// File operations of the self-update that the standard library lacks: exclusive advisory locks, syncing
// to disk, hard links with a copy as fallback, the permission bits of the running executable, and system
// errors described in Portuguese. The interface is neutral; the POSIX backend is arquivos_posix.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "resultado.hpp"

namespace brasaforte {

// Shown when another update job, in this process or another, holds the file.
inline constexpr std::string_view mensagemOcupado = "outra atualização já está em andamento";

// The Portuguese description of a system error ("permissão negada", "sem espaço no disco", ...).
std::string descricaoErro(std::error_code ec);

// "erro ao <acao> <caminho>: <descrição>", the one-line text of a failed file operation.
std::string erroArquivo(std::string_view acao, const std::filesystem::path& caminho, std::error_code ec);

// One open file; closed by its destructor on every path. Moves, never copies.
class arquivo {
 public:
  arquivo() = default;
  arquivo(arquivo&& outro) noexcept;
  arquivo& operator=(arquivo&& outro) noexcept;
  arquivo(const arquivo&) = delete;
  arquivo& operator=(const arquivo&) = delete;
  ~arquivo();

  bool aberto() const { return id_ >= 0; }
  const std::filesystem::path& caminho() const { return caminho_; }

  // Takes the exclusive advisory lock of this open file without waiting. false: another open of the same
  // file holds it, in this process or another. The lock lasts until this handle is closed.
  resultado<bool> travar();
  // Whether this is a regular file with one name, and `caminho()` still names it itself, not through a
  // link (it was neither deleted nor replaced since opening, and nobody gave it a second name).
  bool aindaNoLugar() const;
  // Whether the entry `p` is this very file (same device and file number), not a link to it.
  bool nomeadoPor(const std::filesystem::path& p) const;

  resultado<void> definirModo(unsigned modo);  // permission bits, e.g. 0755
  resultado<void> escrever(std::string_view bytes);  // all of them
  // Direct writes skip the system's file cache: no copy of the bytes into it, which on large downloads
  // costs more than the network. They need blocks of `alinhamentoDireto` bytes, at addresses and file
  // offsets that are multiples of it. false: this file system does not offer them (use normal writes).
  bool escritaDireta(bool ligar);
  // A write while direct writes are on: true when all was written; false when the file system refused
  // direct writes before writing anything.
  resultado<bool> escreverDireto(std::string_view bytes);
  resultado<void> sincronizar();  // contents and size on disk
  // At most `n` bytes from the start of the file, whatever the position of writes.
  resultado<std::string> lerInicio(std::size_t n) const;
  resultado<std::uint64_t> tamanho() const;  // bytes in the file now
  resultado<void> fechar();  // closes now and reports a failing close

 private:
  friend resultado<arquivo> criarTravado(const std::filesystem::path& p);
  friend resultado<arquivo> abrirTravado(const std::filesystem::path& p);
  arquivo(std::intptr_t id, std::filesystem::path p) : id_(id), caminho_(std::move(p)) {}
  std::intptr_t id_ = -1;
  std::filesystem::path caminho_;
};

inline constexpr std::size_t alinhamentoDireto = 4096;

// A new, empty file at `p`, opened for reading and writing (permission bits 0666 less the umask) and
// holding its exclusive lock. Whatever was at `p` and no job holds goes first: a stale file, a symbolic
// link (never followed: its target keeps its bytes), a second name of another file, an empty folder, a
// pipe. Fails with mensagemOcupado while another job, in this process or another, holds the file at `p`;
// a folder that is not empty is not touched and is an error.
resultado<arquivo> criarTravado(const std::filesystem::path& p);

// Opens the existing regular file `p` read-only (enough to lock and sync it) and takes its exclusive
// lock; fails with mensagemOcupado while another job holds it. A link at `p`, or a file with a second
// name, is an error and is not followed.
resultado<arquivo> abrirTravado(const std::filesystem::path& p);

// At most `limite` bytes from the start of the regular file `p`. It is opened without waiting and without
// following a link: a pipe, a device, a folder or a link at `p` is an error and never blocks the caller.
resultado<std::string> lerComum(const std::filesystem::path& p, std::size_t limite);

// The permission bits (rwx for owner, group, others) of the running executable.
resultado<unsigned> modoDoExecutavel();

// How `duplicar` put the second name in place.
enum class duplicacao { vinculo, copia };

// Gives the file `de` a second name `para` (which must not exist): a hard link, or, where the file
// system does not allow one, a copy with the same permission bits, synced to disk.
resultado<duplicacao> duplicar(const std::filesystem::path& de, const std::filesystem::path& para);

// Copies `de` to the new file `para` with the same permission bits and syncs it; on failure nothing is
// left at `para`.
resultado<void> copiarSincronizado(const std::filesystem::path& de, const std::filesystem::path& para);

// Makes the entries of folder `pasta` (creations, renames, deletions) durable.
resultado<void> sincronizarPasta(const std::filesystem::path& pasta);

// Atomically gives `de` the name `para`, replacing a file of that name.
resultado<void> renomear(const std::filesystem::path& de, const std::filesystem::path& para);

// Deletes the file `p`; a missing file is not an error.
resultado<void> apagar(const std::filesystem::path& p);

// Deletes the file `p` unless an update job holds its lock (the launcher waiting for its successor holds
// the previous executable's): then it is left alone. A missing file is not an error.
resultado<void> apagarSeLivre(const std::filesystem::path& p);

// Frees the name `p`: deletes the file or link there (never what a link points at) or the empty folder.
// A folder with contents is left whole and is an error. A missing entry is not an error.
resultado<void> liberar(const std::filesystem::path& p);

}  // namespace brasaforte
