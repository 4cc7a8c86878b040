// Built-in constants of the launcher, fixed at build time, with their units.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "constantes_build.hpp"

namespace brasaforte {

// This launcher's version, and the path of a PEM bundle trusted besides the system roots (empty in
// product builds): they differ between the executables of one build (cmake/variante.cmake).
extern const std::string_view versaoAtual;
extern const std::string_view caExtra;
// The ECDSA P-256 public key (130 hex digits, the uncompressed point) whose signature a release must
// carry; empty: none is asked.
extern const std::string_view chaveAtualizacao;

// caExtra is stored right behind this text in every executable, so that the publisher's tools can tell
// a build that trusts an extra certificate authority (test and demo builds) from a product: there the
// text is followed by a path, in a product by the end of the string.
#define BRASAFORTE_MARCA_CA_EXTRA "brasaforte-ca-extra:"
inline constexpr std::string_view marcaCaExtra = BRASAFORTE_MARCA_CA_EXTRA;

inline constexpr std::string_view dominioOficial = BRASAFORTE_DOMINIO;
inline constexpr std::string_view discordPadrao = BRASAFORTE_DISCORD_PADRAO;

// The four hosts a community link may point at.
inline constexpr std::string_view hostsDiscord[] = {"discord.gg", "discord.com", "www.discord.gg", "www.discord.com"};

inline constexpr std::string_view urlSite = "https://" BRASAFORTE_DOMINIO "/";
inline constexpr std::string_view urlWiki = "https://" BRASAFORTE_DOMINIO "/wiki/";
inline constexpr std::string_view urlJogar = "https://" BRASAFORTE_DOMINIO "/jogar/";
inline constexpr std::string_view urlNoticias = "https://" BRASAFORTE_DOMINIO "/noticias.json";
inline constexpr std::string_view urlConfig = "https://" BRASAFORTE_DOMINIO "/launcher/config.json";
inline constexpr std::string_view caminhoVersao = BRASAFORTE_CAMINHO_VERSAO;  // this platform's manifest
inline constexpr std::string_view urlVersao = "https://" BRASAFORTE_DOMINIO BRASAFORTE_CAMINHO_VERSAO;

inline constexpr std::int64_t limiteJSON = 4 * 1024 * 1024;         // bytes of one remote document
inline constexpr std::int64_t limiteDownload = 200 * 1024 * 1024;   // bytes of one update download
inline constexpr std::size_t maxNoticias = 8;
// What one news item may show: a site that sends a million tags or a megabyte of title must not freeze
// the page. Texts are cut at these many characters (code points), with "…" in place of the rest.
inline constexpr std::size_t maxTags = 8;
inline constexpr std::size_t maxCaracteresData = 40;
inline constexpr std::size_t maxCaracteresTitulo = 200;
inline constexpr std::size_t maxCaracteresResumo = 1000;
inline constexpr std::size_t maxCaracteresTag = 40;
inline constexpr std::size_t limiteLinhaIni = 64 * 1024;            // bytes of one launcher.ini line

inline constexpr auto limiteHttp = std::chrono::seconds(20);        // shared client, per request
inline constexpr auto limiteConfig = std::chrono::seconds(4);       // remote configuration
inline constexpr auto limiteCopia = std::chrono::seconds(600);      // update download
inline constexpr auto limiteConexao = std::chrono::seconds(30);     // connecting, within the overall limit
inline constexpr auto limiteHandshake = std::chrono::seconds(10);   // a TLS handshake, once connected
inline constexpr int maxRequisicoes = 10;                           // requests per GET, redirects included
// Bytes of a redirect's body read (and thrown away) before following it; past this the connection is
// dropped instead: a redirect's body is never what a request asked for.
inline constexpr std::int64_t limiteCorpoRedirecao = 128 * 1024;
// How long the launcher that installed a release waits for the new one to say that its window is up and
// its page answers, before it ends it and puts itself back.
inline constexpr auto esperaConfirmacao = std::chrono::seconds(30);

}  // namespace brasaforte
