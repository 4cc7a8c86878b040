// The readers of the site's three JSON documents: one fetch rule (buscarCorpo) and each document's checks.
// Touches the network through the client it is given.
#include "documentos.hpp"

#include <cstdio>

#include "constantes.hpp"
#include "ini.hpp"
#include "texto.hpp"

namespace brasaforte {
namespace {

// The body of one GET answered 200, at most limiteJSON bytes of it.
resultado<std::string> buscarCorpo(const clienteHttp& cliente, std::string_view url) {
  std::string corpo;
  receptor r;
  r.inicio = [](long status) { return status == 200; };
  // At most limiteJSON bytes: the transfer stops there, and a value cut by it fails to decode.
  r.dados = [&corpo](std::string_view pedaco) {
    auto cabe = static_cast<std::size_t>(limiteJSON) - corpo.size();
    corpo.append(pedaco.substr(0, cabe));
    return corpo.size() < static_cast<std::size_t>(limiteJSON);
  };
  auto status = cliente.get(url, r);
  if (!status) return std::unexpected(status.error());
  if (*status != 200) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "HTTP %ld", *status);
    return falha(texto);
  }
  return corpo;
}

// A body longer than the launcher reads is read as far as it would: a value cut there fails.
std::string_view lido(std::string_view corpo) { return corpo.substr(0, static_cast<std::size_t>(limiteJSON)); }

}  // namespace

resultado<void> getJSON(const clienteHttp& cliente, std::string_view url, configRemota& alvo) {
  auto corpo = buscarCorpo(cliente, url);
  if (!corpo) return std::unexpected(corpo.error());
  return decodificarJSON(*corpo, alvo);
}

resultado<listaNoticias> lerNoticias(const clienteHttp& cliente, std::string_view url) {
  auto corpo = buscarCorpo(cliente, url);
  if (!corpo) return std::unexpected(corpo.error());
  return noticiasDoCorpo(*corpo);
}

resultado<listaNoticias> noticiasDoCorpo(std::string_view corpo) {
  listaNoticias lista;
  if (auto r = decodificarJSON(lido(corpo), lista); !r) return std::unexpected(r.error());
  if (!lista) return lista;
  if (lista->size() > maxNoticias) lista->resize(maxNoticias);
  for (auto& n : *lista) {
    n.Data = encurtar(n.Data, maxCaracteresData);
    n.Titulo = encurtar(n.Titulo, maxCaracteresTitulo);
    n.Resumo = encurtar(n.Resumo, maxCaracteresResumo);
    if (!n.Tags) continue;
    if (n.Tags->size() > maxTags) n.Tags->resize(maxTags);
    for (auto& t : *n.Tags) t = encurtar(t, maxCaracteresTag);
  }
  return lista;
}

resultado<versaoInfo> lerVersao(const clienteHttp& cliente, std::string_view url) {
  auto corpo = buscarCorpo(cliente, url);
  if (!corpo) return std::unexpected(corpo.error());
  return versaoDoCorpo(*corpo);
}

resultado<versaoInfo> versaoDoCorpo(std::string_view corpo) {
  versaoInfo v;
  if (auto r = decodificarJSON(lido(corpo), v); !r) return std::unexpected(r.error());
  v.SHA256 = minusculasAscii(aparar(v.SHA256));
  // Versao and URL are not trimmed: a text of spaces is not empty.
  if (v.Versao.empty() || v.URL.empty() || v.SHA256.size() != 64) return falha("versao.json incompleto");
  return v;
}

std::string discordFinal(const clienteHttp& cliente, std::string_view url, std::string_view local) {
  std::string link(discordPadrao);
  configRemota remota;
  if (getJSON(cliente, url, remota) && discordOk(remota.Discord)) link = linkNormalizado(remota.Discord);
  // launcher.ini naming the default itself does not hide the remote link.
  if (discordOk(local) && local != discordPadrao) return linkNormalizado(local);
  return link;
}

}  // namespace brasaforte
