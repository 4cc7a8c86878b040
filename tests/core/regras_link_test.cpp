// The two link rules, discordOk and urlAtualizacaoOk with hostOficial, on one table of URL forms. The
// table runs in the Linux suite and in the Windows suite, so both platforms give the same answers.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "constantes.hpp"
#include "ini.hpp"
#include "versao.hpp"

namespace brasaforte {
namespace {

// `modelo` with "{h}" replaced by `host`, and "{h%}" by `host` with its dots written as "%2E".
std::string preencher(std::string_view modelo, std::string_view host) {
  std::string escapado;
  for (char c : host) escapado += c == '.' ? std::string("%2E") : std::string(1, c);
  std::string saida(modelo);
  for (const auto& [marca, valor] : {std::pair<std::string_view, std::string_view>{"{h%}", escapado}, {"{h}", host}}) {
    for (auto i = saida.find(marca); i != std::string::npos; i = saida.find(marca, i + valor.size()))
      saida.replace(i, marca.size(), valor);
  }
  return saida;
}

std::string maiusculas(std::string_view s) {
  std::string m(s);
  for (char& c : m)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return m;
}

// Each form is filled once with the Discord invite host (for discordOk) and once with the official host
// (for urlAtualizacaoOk with hostOficial).
struct forma {
  const char* modelo;
  bool discord;      // discordOk with {h} = discord.gg
  bool atualizacao;  // urlAtualizacaoOk(hostOficial) with {h} = dominioOficial
};

constexpr forma formas[] = {
    {"https://{h}/x", true, true},
    {"https://{h}", true, true},
    {"https://{h}/", true, true},
    {"https://{h}:8443/x", true, true},
    {"https://{h}:/x", true, true},
    {"https://{h}/x?a=b&c=d#frag", true, true},
    {"https://{h}/a\\b", true, true},
    {"https://{h}/a%20b?c=@d", true, true},
    {"https://{h}?q", true, true},
    {"https://{h}#f", true, true},
    {"HTTPS://{h}/x", true, true},
    {"https://www.{h}/x", true, true},
    // The forms a lenient parser reads as a link on the host, and this one does not.
    {"https:/{h}/x", false, false},
    {"https:///{h}/x", false, false},
    {"https:////{h}/x", false, false},
    {"https:{h}/x", false, false},
    {"https://{h%}/x", false, false},
    {"https:\\\\{h}/x", false, false},
    {"https:/\\{h}/x", false, false},
    {"https://{h}\\x", false, false},
    {"https://{h}%2F/x", false, false},
    // Scheme.
    {"http://{h}/x", false, false},
    {"ftp://{h}/x", false, false},
    {"httpss://{h}/x", false, false},
    {"{h}/x", false, false},
    {"//{h}/x", false, false},
    {"", false, false},
    // User information: the community link refuses it; the download URL does not look at it, unless the
    // parsers could read the authority differently.
    {"https://eu@{h}/x", false, true},
    {"https://eu:senha@{h}/x", false, true},
    {"https://@{h}/x", false, true},
    {"https://a@b@{h}/x", false, false},
    {"https://{h}@evil.example/x", false, false},
    {"https://evil.example\\@{h}/x", false, false},
    // Host.
    {"https://evil.example/{h}", false, false},
    {"https://x.{h}/x", false, false},
    {"https://www.www.{h}/x", false, false},
    {"https://{h}./x", false, false},
    {"https://{h}.evil.example/x", false, false},
    {"https://[::1]/x", false, false},
    {"https://{h}:porta/x", false, false},
    {"https://{h}:99999/x", false, false},
    {"https://\t{h}/x", false, false},
    {"https://{h}\n.evil.example/x", false, false},
    {"https://{h} /x", false, false},
    {"https://\xC3\xA1{h}/x", false, false},
    {"https://\xEF\xBC\x8E{h}/x", false, false},
};

TEST(DiscordOk, AcceptsOnlyHttpsOnTheFourHostsWithoutUserInformation) {
  const struct {
    const char* url;
    bool aceita;
  } casos[] = {
      {"https://discord.gg/brasaforte", true},
      {"https://discord.com/invite/brasaforte", true},
      {"https://www.discord.gg/x", true},
      {"https://www.discord.com/x", true},
      {"  https://discord.gg/x\t\n", true},
      {"\xE3\x80\x80https://discord.gg/x\xC2\xA0", true},
      {"HTTPS://DISCORD.GG/ABC", true},
      {"https://discord.gg:8443/x", true},
      {"https://discord.gg", true},
      {"https://discord.gg/x?a=b&c=d#frag", true},
      {"http://discord.gg/x", false},
      {"ftp://discord.gg/x", false},
      {"https:discord.gg/x", false},
      {"discord.gg/x", false},
      {"", false},
      {"https://user@discord.gg/x", false},
      {"https://user:senha@discord.gg/x", false},
      {"https://:senha@discord.gg/x", false},
      {"https://@discord.gg/x", false},
      {"https://discord.gg@evil.com/x", false},
      {"https://evil.com/discord.gg", false},
      {"https://convite.discord.gg/x", false},
      {"https://www.www.discord.gg/x", false},
      {"https://discord.gg./x", false},
      {"https://discord.gg.evil.com/x", false},
      {"https://discordgg/x", false},
      {"https://[::1]/x", false},
      {"https://disc ord.gg/x", false},
      {"\xEF\xBB\xBFhttps://discord.gg/x", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(discordOk(c.url), c.aceita);
  }
}

TEST(DiscordOk, TheDefaultLinkIsAcceptable) { EXPECT_TRUE(discordOk(discordPadrao)); }

TEST(RegrasLink, BothRulesGiveTheTablesAnswerForEveryForm) {
  const std::string discord = "discord.gg";
  const std::string oficial(dominioOficial);
  for (const auto& f : formas) {
    SCOPED_TRACE(f.modelo);
    EXPECT_EQ(discordOk(preencher(f.modelo, discord)), f.discord);
    EXPECT_EQ(urlAtualizacaoOk(preencher(f.modelo, oficial), hostOficial), f.atualizacao);
    // Letter case of the host is not the rules' business.
    EXPECT_EQ(discordOk(preencher(f.modelo, maiusculas(discord))), f.discord);
    EXPECT_EQ(urlAtualizacaoOk(preencher(f.modelo, maiusculas(oficial)), hostOficial), f.atualizacao);
  }
}

// White space around a community link is trimmed (launcher.ini and the remote document both carry it);
// the download URL is taken as it stands.
TEST(RegrasLink, SurroundingWhiteSpaceIsTrimmedOnlyForTheCommunityLink) {
  const std::string oficial(dominioOficial);
  for (const char* volta : {" ", "\t\n", "\xE3\x80\x80", "\xC2\xA0"}) {
    SCOPED_TRACE(volta);
    EXPECT_TRUE(discordOk(volta + std::string("https://discord.gg/x") + volta));
    EXPECT_FALSE(urlAtualizacaoOk(std::string(volta) + "https://" + oficial + "/x", hostOficial));
    EXPECT_FALSE(urlAtualizacaoOk("https://" + oficial + "/x" + volta, hostOficial));
  }
}

TEST(RegrasLink, EachRuleAcceptsOnlyItsOwnHosts) {
  for (const auto host : hostsDiscord) {
    SCOPED_TRACE(host);
    EXPECT_TRUE(discordOk("https://" + std::string(host) + "/x"));
    EXPECT_FALSE(urlAtualizacaoOk("https://" + std::string(host) + "/x", hostOficial));
  }
  const std::string oficial(dominioOficial);
  EXPECT_FALSE(discordOk("https://" + oficial + "/x"));
  EXPECT_TRUE(discordOk(discordPadrao));
}

}  // namespace
}  // namespace brasaforte
