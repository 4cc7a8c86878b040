// The background SHA-256 writer of gravacao.hpp. Writes only to the file it is given.
#include "gravacao.hpp"
#include "texto.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

namespace brasaforte {

namespace {
constexpr std::size_t tamanhoBloco = std::size_t{1} << 20;  // bytes per write
constexpr int blocos = 4;  // in flight at once: the memory used does not grow with the download

gravadorSha::bloco novoBloco() {
  return {std::unique_ptr<char, gravadorSha::bloco::libera>(
              static_cast<char*>(::operator new(tamanhoBloco, std::align_val_t{alinhamentoDireto}, std::nothrow))),
          0};
}

}  // namespace

// Aligned operator new rather than std::aligned_alloc, which the Windows C runtime lacks.
void gravadorSha::bloco::libera::operator()(char* p) const { ::operator delete(p, std::align_val_t{alinhamentoDireto}); }

resultado<std::unique_ptr<gravadorSha>> gravadorSha::iniciar(arquivo& destino, std::function<void()> aoLiberar) {
  auto sha = sha256::iniciar();
  if (!sha) return falha(sha.error());
  std::unique_ptr<gravadorSha> g(new gravadorSha(destino, std::move(*sha), std::move(aoLiberar)));
  if (!g->atual_.dados || g->livres_.size() != blocos - 1) return falha("memória insuficiente");
  try {
    g->escritor_ = std::thread([p = g.get()] { p->trabalhar(); });
  } catch (...) {
    return falha("erro ao iniciar a gravação do download");
  }
  return g;
}

gravadorSha::gravadorSha(arquivo& destino, sha256 sha, std::function<void()> aoLiberar)
    : destino_(destino), sha_(std::move(sha)), aoLiberar_(std::move(aoLiberar)), atual_(novoBloco()) {
  for (int i = 1; i < blocos; ++i)
    if (auto b = novoBloco(); b.dados) livres_.push_back(std::move(b));
  // Whole blocks start at offsets that are multiples of the block: they may go out directly.
  direta_ = destino_.escritaDireta(true);
}

gravadorSha::~gravadorSha() {
  {
    std::lock_guard trava(m_);
    fim_ = true;
    cheios_.clear();
  }
  mudou_.notify_all();
  if (escritor_.joinable()) escritor_.join();
}

bool gravadorSha::acrescentar(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t cabe = std::min(bytes.size(), tamanhoBloco - atual_.usado);
    std::memcpy(atual_.dados.get() + atual_.usado, bytes.data(), cabe);
    atual_.usado += cabe;
    bytes.remove_prefix(cabe);
    if (atual_.usado == tamanhoBloco && !entregarAtual()) return false;
  }
  return true;
}

bool gravadorSha::cabe(std::size_t n) {
  // A piece that leaves the current block not yet full never waits; one that fills it waits only when
  // no free block is there to take over.
  if (atual_.usado + n < tamanhoBloco || n >= tamanhoBloco) return true;
  std::lock_guard trava(m_);
  return !livres_.empty() || erro_;
}

bool gravadorSha::entregarAtual() {
  std::unique_lock trava(m_);
  cheios_.push_back(std::move(atual_));
  mudou_.notify_all();
  mudou_.wait(trava, [&] { return !livres_.empty() || erro_; });
  if (erro_) return false;
  atual_ = std::move(livres_.front());
  livres_.pop_front();
  atual_.usado = 0;
  return true;
}

void gravadorSha::trabalhar() {
  std::unique_lock trava(m_);
  for (;;) {
    mudou_.wait(trava, [&] { return !cheios_.empty() || fim_; });
    if (cheios_.empty()) return;  // fim_ and nothing pending
    bloco b = std::move(cheios_.front());
    cheios_.pop_front();
    bool falhou = static_cast<bool>(erro_);
    trava.unlock();
    std::optional<std::string> erro;
    if (!falhou) {
      if (!sha_.acrescentar({b.dados.get(), b.usado})) erro = "erro ao calcular o SHA-256";
      else if (auto e = gravar(b); !e) erro = e.error();
    }
    trava.lock();
    if (erro && !erro_) erro_ = std::move(erro);
    livres_.push_back(std::move(b));
    mudou_.notify_all();
    if (aoLiberar_) {
      trava.unlock();
      aoLiberar_();
      trava.lock();
    }
  }
}

resultado<void> gravadorSha::gravar(const bloco& b) {
  std::string_view bytes(b.dados.get(), b.usado);
  if (direta_ && b.usado != tamanhoBloco) {  // the last, partial block cannot go out directly
    direta_ = false;
    if (!destino_.escritaDireta(false)) return falha("erro ao gravar " + textoDoCaminho(destino_.caminho()));
  }
  if (direta_) {
    auto d = destino_.escreverDireto(bytes);
    if (!d) return falha(d.error());
    if (*d) return {};
    // The file system took the flag but refuses such writes (nothing was written): normal writes.
    direta_ = false;
    if (!destino_.escritaDireta(false)) return falha("erro ao gravar " + textoDoCaminho(destino_.caminho()));
  }
  return destino_.escrever(bytes);
}

resultado<std::string> gravadorSha::concluir() {
  {
    std::lock_guard trava(m_);
    if (atual_.usado > 0) cheios_.push_back(std::move(atual_));
    fim_ = true;
  }
  mudou_.notify_all();
  if (escritor_.joinable()) escritor_.join();
  if (erro_) return falha(*erro_);  // the thread has ended: no lock needed
  // The file goes back to its owner as a plain handle: a body of whole blocks never met the partial
  // block that turns direct writes off, and a direct handle refuses reads into unaligned memory.
  if (direta_) {
    direta_ = false;
    if (!destino_.escritaDireta(false)) return falha("erro ao gravar " + textoDoCaminho(destino_.caminho()));
  }
  return sha_.concluir();
}

}  // namespace brasaforte
