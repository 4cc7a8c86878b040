// The verdicts of brasaforte-conferir. Each document is read as the launcher reads the site's answer:
// a missing file is the site's 404, a longer one is cut at limiteJSON, and the readers, the link check,
// the version comparison, the URL guard, the signature check and the digest are the launcher's own.
#include "conferencia.hpp"

#include <cstdint>
#include <fstream>
#include <optional>
#include <regex>
#include <system_error>

#include "assinatura.hpp"
#include "constantes.hpp"
#include "documentos.hpp"
#include "ini.hpp"
#include "lancamento.hpp"
#include "resultado.hpp"
#include "sha256.hpp"
#include "versao.hpp"

namespace brasaforte::conferencia {
namespace {

namespace fs = std::filesystem;

// Predicts, from a local copy of the site's folder, what a launcher would do with the news, the
// configuration and the update manifests, and words it for an operator. corpo stands in for the
// HTTP request, and its result goes through the readers and checks declared in the included
// headers. Each public function returns a parecer: lines to print, and `recusado` when something
// published would be turned down. Within a manifest the checks run in sequence and the first
// failure settles the verdict, so later problems show only once earlier ones are solved. Files are
// only read, never changed.
constexpr std::string_view semNoticias = "Não foi possível carregar as notícias agora. Veja as novidades no site.";
constexpr std::string_view falhaAtualizar = "Não foi possível atualizar o launcher: ";

std::string aspas(std::string_view t) { return "\"" + std::string(t) + "\""; }

// Only 1 takes the singular: 0 gives "0 itens válidos", 1 gives "1 item válido".
std::string plural(std::size_t n, std::string_view um, std::string_view varios) {
  return std::to_string(n) + " " + std::string(n == 1 ? um : varios);
}

// The file the site serves for `rel` (a path below its root, already decoded), the way the stand-in site
// maps paths: a path ending in "/" is its index.html, ".." never leaves the folder.
std::optional<fs::path> arquivoDoSite(const fs::path& pasta, std::string rel) {
  // "" and "jogar/" become "index.html" and "jogar/index.html"; "jogar" without the slash stays a
  // folder name and is not found below.
  if (rel.empty() || rel.ends_with('/')) rel += "index.html";
  const fs::path relativo(rel);
  // Whole components are compared, so a name such as "a..b" passes, while "a/../b" is refused even
  // though it would resolve inside the folder.
  for (const auto& parte : relativo)
    if (parte == "..") return std::nullopt;
  std::error_code ec;
  auto arquivo = pasta / relativo;
  // Folders, missing files and lookup errors all end as nullopt, which callers report as a 404.
  if (!fs::is_regular_file(arquivo, ec)) return std::nullopt;
  return arquivo;
}

// What a GET for the document would bring: its first limiteJSON bytes, or the status instead.
resultado<std::string> corpo(const fs::path& pasta, std::string_view rel, std::vector<std::string>& linhas,
                             std::string_view nome) {
  auto arquivo = arquivoDoSite(pasta, std::string(rel));
  if (!arquivo) return falha("HTTP 404 (" + std::string(rel) + " não está na pasta)");
  std::error_code ec;
  // An oversized document only earns a warning, since the launcher would still read its beginning;
  // whether the cut text decodes is left to the caller. If the size cannot be read there is no
  // warning and the read below decides.
  const auto tamanho = fs::file_size(*arquivo, ec);
  if (!ec && tamanho > static_cast<std::uintmax_t>(limiteJSON))
    linhas.push_back("  " + std::string(nome) + ": " + std::to_string(tamanho) +
                     " bytes; o launcher lê só os primeiros " + std::to_string(limiteJSON) + " (4 MiB)");
  std::ifstream f(*arquivo, std::ios::binary);
  if (!f) return falha("não foi possível ler " + arquivo->string());
  std::string bytes(static_cast<std::size_t>(limiteJSON), '\0');
  f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets eofbit and failbit, which is the normal case; only badbit
  // means a real read error.
  if (f.bad()) return falha("não foi possível ler " + arquivo->string());
  // Drops the unused zero bytes: a 10-byte file leaves 10 bytes, not limiteJSON.
  bytes.resize(static_cast<std::size_t>(f.gcount()));
  return bytes;
}

// What the page makes of one shown item, compared with the item as the site wrote it.
std::vector<std::string> notasDoItem(const noticia& escrita, const noticia& lida) {
  std::vector<std::string> notas;
  if (lida.Titulo.empty()) notas.push_back("sem título");
  // Looks at the shape of the beginning only: "2024-05-01T10:00" passes, "1/5/2024" gets the note.
  // The digits are not checked against the calendar.
  if (lida.Data.empty())
    notas.push_back("sem data");
  else if (!std::regex_search(lida.Data, std::regex("^[0-9]{4}-[0-9]{2}-[0-9]{2}")))
    notas.push_back("data " + aspas(lida.Data) + " aparece como está (não começa com AAAA-MM-DD)");
  // The limits are not applied here: any difference between the written and the read text is taken
  // as the reader's cut, so a reader that changed texts in another way would be misreported.
  if (escrita.Data != lida.Data)
    notas.push_back("data cortada em " + std::to_string(maxCaracteresData) + " caracteres");
  if (escrita.Titulo != lida.Titulo)
    notas.push_back("título cortado em " + std::to_string(maxCaracteresTitulo) + " caracteres");
  if (escrita.Resumo != lida.Resumo)
    notas.push_back("resumo cortado em " + std::to_string(maxCaracteresResumo) + " caracteres");
  if (escrita.Tags && lida.Tags) {
    // Written 7 and kept 5 gives "2 tags ignoradas".
    if (escrita.Tags->size() > lida.Tags->size())
      notas.push_back(plural(escrita.Tags->size() - lida.Tags->size(), "tag ignorada", "tags ignoradas") +
                      " (no máximo " + std::to_string(maxTags) + ")");
    std::size_t cortadas = 0;
    // Adds 1 for each kept tag whose text changed. Pairing by position relies on the reader
    // keeping the first tags in order.
    for (std::size_t i = 0; i < lida.Tags->size(); ++i) cortadas += (*escrita.Tags)[i] != (*lida.Tags)[i];
    if (cortadas > 0)
      notas.push_back(plural(cortadas, "tag cortada", "tags cortadas") + " em " + std::to_string(maxCaracteresTag) +
                      " caracteres");
  }
  return notas;
}

// The path part of an https URL, percent-decoded, without the leading "/"; nullopt when it cannot name a
// file of the folder.
std::optional<std::string> caminhoDaUrl(std::string_view url) {
  const auto inicio = url.find("://");
  if (inicio == std::string_view::npos) return std::nullopt;
  url.remove_prefix(inicio + 3);
  const auto barra = url.find_first_of("/?#");
  if (barra == std::string_view::npos || url[barra] != '/') return std::string();
  url.remove_prefix(barra + 1);
  // The query and fragment go before decoding, so an encoded "%3F" stays part of the file name.
  url = url.substr(0, url.find_first_of("?#"));
  auto hex = [](char c) {
    // Setting bit 0x20 turns 'A'-'F' into 'a'-'f', so one range covers both cases. Digits are
    // tested on the original character; anything else gives -1.
    const char m = static_cast<char>(c | 0x20);
    return c >= '0' && c <= '9' ? c - '0' : m >= 'a' && m <= 'f' ? m - 'a' + 10 : -1;
  };
  std::string rel;
  for (std::size_t i = 0; i < url.size(); ++i) {
    // "a%20b.exe" becomes "a b.exe". A "%" without two hex digits after it is kept as it stands,
    // and decoding happens once: "%2541" gives "%41". Because it precedes arquivoDoSite, an
    // encoded "%2e%2e" is seen there as "..".
    if (url[i] == '%' && i + 2 < url.size() && hex(url[i + 1]) >= 0 && hex(url[i + 2]) >= 0) {
      rel += static_cast<char>(hex(url[i + 1]) * 16 + hex(url[i + 2]));
      i += 2;
    } else {
      rel += url[i];
    }
  }
  // The system's file calls end a path at a NUL, so the file opened would differ from the one
  // named.
  if (rel.find('\0') != std::string::npos) return std::nullopt;
  return rel;
}

bool versaoSimples(std::string_view v) {
  if (v.starts_with('v')) v.remove_prefix(1);
  return std::regex_match(std::string(v), std::regex("[0-9]+(\\.[0-9]+){0,3}"));
}

}  // namespace

// A missing, undecodable or empty list is a refusal, because players would see the fallback text
// instead of news. Cut texts and surplus items only add notes.
parecer noticias(const fs::path& pasta) {
  parecer p;
  std::vector<std::string> avisos;
  auto c = corpo(pasta, "noticias.json", avisos, "noticias.json");
  auto recusar = [&](const std::string& motivo) {
    p.recusado = true;
    p.linhas.push_back("notícias: " + motivo + ": o launcher mostraria " + aspas(semNoticias));
  };
  if (!c) {
    recusar(c.error());
    return p;
  }
  auto lidas = noticiasDoCorpo(*c);
  if (!lidas)
    recusar("recusadas (" + lidas.error() + ")");
  else if (!lidas->has_value() || (*lidas)->empty())
    recusar("nenhum item (null ou [])");
  if (p.recusado) {
    p.linhas.insert(p.linhas.end(), avisos.begin(), avisos.end());
    return p;
  }
  // Decoded a second time because noticiasDoCorpo returns items already cut to the limits; the raw
  // list is what shows what was lost.
  listaNoticias escritas;
  (void)decodificarJSON(*c, escritas);  // decodes: noticiasDoCorpo just read the same bytes
  const auto& mostradas = **lidas;
  const std::size_t total = escritas ? escritas->size() : mostradas.size();
  std::string linha = "notícias: " + plural(mostradas.size(), "item válido", "itens válidos");
  // With 12 written and 10 shown the line reads "10 itens válidos, 2 ignorados".
  if (total > mostradas.size())
    linha += ", " + plural(total - mostradas.size(), "ignorado", "ignorados") + " (só os " +
             std::to_string(maxNoticias) + " primeiros aparecem)";
  p.linhas.push_back(linha);
  p.linhas.insert(p.linhas.end(), avisos.begin(), avisos.end());
  for (std::size_t i = 0; i < mostradas.size(); ++i) {
    // Items are paired by index, which holds only while noticiasDoCorpo keeps the order and drops
    // items from the end alone. Without a raw list the item is compared with itself, so no cut is
    // reported.
    const auto notas = notasDoItem(escritas ? (*escritas)[i] : mostradas[i], mostradas[i]);
    if (notas.empty()) continue;
    std::string l = "  item " + std::to_string(i + 1) + ": ";
    for (std::size_t j = 0; j < notas.size(); ++j) l += (j ? "; " : "") + notas[j];
    p.linhas.push_back(l);
  }
  return p;
}

// An empty link is not a refusal: the launcher falls back to the default one. An unreadable
// document or an unacceptable link is, although the player ends up with that same default.
parecer configuracao(const fs::path& pasta) {
  parecer p;
  const std::string padrao = ": o launcher ofereceria o link padrão " + std::string(discordPadrao);
  // corpo may already put a size warning in p.linhas, which is why each branch below inserts its
  // verdict at the front.
  auto c = corpo(pasta, "launcher/config.json", p.linhas, "config.json");
  configRemota r;
  resultado<void> lida = c ? decodificarJSON(*c, r) : std::unexpected(c.error());
  if (!lida) {
    p.recusado = true;
    p.linhas.insert(p.linhas.begin(), "configuração: " + (c ? "recusada (" + lida.error() + ")" : c.error()) + padrao);
  } else if (r.Discord.empty()) {
    p.linhas.insert(p.linhas.begin(), "configuração: sem link do Discord" + padrao);
  } else if (!discordOk(r.Discord)) {
    p.recusado = true;
    p.linhas.insert(p.linhas.begin(), "configuração: link do Discord " + aspas(r.Discord) +
                                          " recusado (só https em discord.gg ou discord.com, com ou sem www., "
                                          "sem usuário)" +
                                          padrao);
  } else {
    p.linhas.insert(p.linhas.begin(), "configuração: o launcher ofereceria " + linkNormalizado(r.Discord) +
                                          " (um launcher.ini ao lado do executável com outro link aceito vence)");
  }
  return p;
}

namespace {

// Kept apart from falhaAtualizar because the launcher words a failure after the download
// differently from one before or during it.
constexpr std::string_view falhaInstalar = "Não foi possível instalar a atualização: ";

using lancamento::plataforma;
using lancamento::plataformas;

parecer manifestoDe(const fs::path& pasta, const launcherAlvo& alvo, const plataforma& pl) {
  parecer p;
  std::vector<std::string> avisos;
  const std::string sufixo = " (" + std::string(pl.nome) + ")";
  auto c = corpo(pasta, pl.manifesto, avisos, pl.manifesto);
  // Every return goes through here exactly once, so the verdict precedes the warnings and `p`
  // always has at least one line, which manifesto relies on.
  auto fim = [&](std::string linha, bool recusado) {
    p.recusado = recusado;
    p.linhas.push_back(std::move(linha));
    p.linhas.insert(p.linhas.end(), avisos.begin(), avisos.end());
    return p;
  };
  if (!c) return fim("versão" + sufixo + ": " + c.error() + ": o launcher não atualizaria", true);
  auto v = versaoDoCorpo(*c);
  if (!v) return fim("versão" + sufixo + ": recusado (" + v.error() + "): o launcher não atualizaria", true);

  std::string cab = "versão " + v->Versao;
  if (!versaoSimples(v->Versao)) cab += " (lida como " + versaoLida(v->Versao) + ")";
  cab += sufixo;
  // Not being newer is the normal state of a site whose release is already installed, so it is no
  // refusal. It also ends the check: the URL, signature and file of such a manifest are not
  // examined.
  if (!versaoMaior(v->Versao, alvo.versaoAtual))
    return fim(cab + ": não é maior que a do launcher (" + alvo.versaoAtual + "): o launcher não atualizaria", false);
  if (!urlAtualizacaoOk(v->URL, hostOficial))
    return fim(cab + ": URL " + aspas(v->URL) + " recusada (só https em " + std::string(dominioOficial) + " ou www." +
                   std::string(dominioOficial) + "): o launcher não atualizaria",
               true);
  // The signature is checked before the file is looked up, so a manifest with a bad one is
  // reported as such even when its program is missing.
  if (auto a = conferirAssinatura(*v, alvo.chave); !a)
    return fim(cab + ": o launcher mostraria " + aspas(std::string(falhaAtualizar) + a.error()), true);

  const auto rel = caminhoDaUrl(v->URL);
  const auto arquivo = rel ? arquivoDoSite(pasta, *rel) : std::nullopt;
  // Past this point `arquivo` is set, and therefore `rel` too, which is why it is dereferenced
  // below without a test.
  if (!arquivo)
    return fim(cab + ": " + (rel ? *rel : v->URL) + " não está na pasta: o launcher mostraria " +
                   aspas(std::string(falhaAtualizar) + "HTTP 404"),
               true);
  std::error_code ec;
  const auto tamanho = fs::file_size(*arquivo, ec);
  if (!ec && tamanho > static_cast<std::uintmax_t>(limiteDownload))
    return fim(cab + ": o launcher mostraria " + aspas(std::string(falhaAtualizar) + "arquivo grande demais"), true);
  auto digesto = sha256Arquivo(*arquivo);
  if (!digesto) return fim(cab + ": " + digesto.error(), true);
  // Compared as text, so the manifest's digest must match in letter case as well. The actual
  // digest is printed to help tell a stale manifest from a wrong file.
  if (*digesto != v->SHA256)
    return fim(cab + ": o launcher mostraria " +
                   aspas(std::string(falhaAtualizar) + "SHA-256 não confere: download descartado") +
                   " (o arquivo tem " + *digesto + ")",
               true);
  // Comes after the digest: a matching file can still not be a program for this platform, for
  // example when the wrong executable was signed.
  if (auto prog = pl.programa(*arquivo); !prog)
    return fim(cab + ": o launcher mostraria " + aspas(std::string(falhaInstalar) + prog.error()) +
                   " e nunca mais baixaria este arquivo",
               true);
  const std::string assinatura = alvo.chave.empty() ? ", assinatura não pedida" : ", assinatura confere";
  // What the launcher would install but players could not use: a test build, another version.
  if (auto uso = lancamento::conferirArquivo(*arquivo, v->Versao, pl); !uso)
    return fim(cab + ": o arquivo " + *rel + " " + uso.error(), true);
  return fim(cab + ": o launcher baixaria " + v->URL + " (" + std::to_string(tamanho) + " bytes, SHA-256 confere" +
                 assinatura + ") e se atualizaria",
             false);
}

}  // namespace

// Only warns and leaves `recusado` unset, since the folder may be published without the game. Says
// nothing when jogar/ exists.
parecer jogar(const fs::path& pasta) {
  parecer p;
  std::error_code ec;
  if (!fs::is_directory(pasta / "jogar", ec))
    p.linhas.push_back("jogar: atenção: jogar/ não está na pasta; publicada assim, JOGAR abriria uma página de "
                       "erro (HTTP 404) em vez do jogo");
  return p;
}

// One check per platform, joined into a single verdict that is refused if any of them is.
parecer manifesto(const fs::path& pasta, const launcherAlvo& alvo) {
  parecer todos;
  for (const auto& pl : plataformas) {
    // A platform without a manifest is skipped rather than reported as a 404, so a site may
    // publish for one platform alone.
    if (!arquivoDoSite(pasta, std::string(pl.manifesto))) continue;
    auto p = manifestoDe(pasta, alvo, pl);
    todos.linhas.insert(todos.linhas.end(), p.linhas.begin(), p.linhas.end());
    todos.recusado = todos.recusado || p.recusado;
  }
  // Each platform checked adds a line, so an empty list means that no manifest was found at all.
  if (todos.linhas.empty()) {
    todos.recusado = true;
    todos.linhas.push_back(
        "versão: HTTP 404 (nem launcher/versao.json, do Windows, nem launcher/linux/versao.json, do Linux, está na "
        "pasta): nenhum launcher atualizaria");
  }
  return todos;
}

}  // namespace brasaforte::conferencia
