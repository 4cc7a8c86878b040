// The three JSON documents of the official site and their readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http.hpp"
#include "resultado.hpp"

namespace brasaforte {

struct noticia {
  std::string Data;
  std::string Titulo;
  std::string Resumo;
  std::optional<std::vector<std::string>> Tags;  // absent: JSON null or missing
};

// Absent: the document was JSON null.
using listaNoticias = std::optional<std::vector<noticia>>;

struct configRemota {
  std::string Discord;
};

struct versaoInfo {
  std::string Versao;
  std::string URL;
  std::string SHA256;
  std::string Assinatura;  // base64 of the publisher's signature; empty when the manifest has none
};

// Decodes the first JSON value of `bytes` into a record; bytes after it are ignored. Keys match their
// field exactly first, otherwise ignoring letter case; a wrong JSON type fails the whole document.
// Invalid UTF-8 is read as U+FFFD. On failure `alvo` is left as it was; the texts are "JSON vazio",
// "JSON truncado", "JSON inválido no byte N", "JSON aninhado demais" and "tipo errado ..."
// (json_leitura.cpp lists them all).
resultado<void> decodificarJSON(std::string_view bytes, listaNoticias& alvo);
resultado<void> decodificarJSON(std::string_view bytes, configRemota& alvo);
resultado<void> decodificarJSON(std::string_view bytes, versaoInfo& alvo);

// One GET decoded into `alvo`: status other than 200 fails with "HTTP %d"; at most limiteJSON bytes.
// The news and the manifest take the same fetch rule through lerNoticias and lerVersao.
resultado<void> getJSON(const clienteHttp& cliente, std::string_view url, configRemota& alvo);

// The news: at most maxNoticias items, each with at most maxTags tags and its texts cut to what the page
// shows (constantes.hpp).
resultado<listaNoticias> lerNoticias(const clienteHttp& cliente, std::string_view url);

// A complete manifest (digest trimmed and lower-cased), or "versao.json incompleto".
resultado<versaoInfo> lerVersao(const clienteHttp& cliente, std::string_view url);

// The same two readers for a body already in hand, as a GET answered 200 with it would give: what the
// operators' checker judges a folder of documents with.
resultado<listaNoticias> noticiasDoCorpo(std::string_view corpo);
resultado<versaoInfo> versaoDoCorpo(std::string_view corpo);

// The community link for the page: local (when acceptable and not the default), else remote, else
// default; its scheme in lower case.
std::string discordFinal(const clienteHttp& cliente, std::string_view url, std::string_view local);

}  // namespace brasaforte
