// Version comparison, the update URL guard and the official hosts.
#include "versao.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "constantes.hpp"

namespace brasaforte {
namespace {

std::string maiusculas(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The rows of the comparison rules written at the top of versao.cpp. `maior`: a > b.
TEST(VersaoMaior, ComparesTheFirstFourComponents) {
  const struct {
    const char* a;
    const char* b;
    bool maior;
  } casos[] = {
      {"1.0.2", "1.0.1", true},
      {"1.1", "1.0.1", true},
      {"2", "1.0.1", true},
      {"1.0.1.1", "1.0.1", true},
      {"v1.0.2", "1.0.1", true},
      {"1.0.1", "1.0.1", false},
      {"v1.0.1", "1.0.1", false},
      {"1.0.1", "v1.0.1", false},
      {"1.0.1.0", "1.0.1", false},
      {"1.0.1", "1.0.1.0", false},
      {"1.0.1.0.5", "1.0.1", false},
      {"1.0.1.9", "1.0.1.0.5", true},
      {"V1.0.2", "1.0.1", false},
      {"V1.0.2", "0.0.1", true},
      {"1.0.2-beta", "1.0.1", false},
      {"1.0.2-beta", "0.9", true},
      {"1..2", "1.0.1", true},
      {"1..2", "1.0.2", false},
      {"1.0.10", "1.0.9", true},
      {"010", "9", true},
      {"+2", "1.9", true},
      {"-1", "0", false},
      {"0", "-1", true},
      {"+", "0", false},
      {"-", "0", false},
      {"1.+-2", "1", false},
      {"1. 2", "1", false},
      {"vv2", "1", false},
      {"", "0.0.0.0", false},
      {"0.0.0.1", "", true},
      {"1.0", "1", false},
      {"99999999999999999999", "9223372036854775807", false},
      {"9223372036854775807", "99999999999999999999", false},
      {"99999999999999999999", "9223372036854775806", true},
      {"-9223372036854775807", "-99999999999999999999", true},
      {"-99999999999999999999", "-9223372036854775808", false},
      {"-9223372036854775808", "-99999999999999999999", false},
      {"9223372036854775808", "9223372036854775807", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.a) + " > " + c.b);
    EXPECT_EQ(versaoMaior(c.a, c.b), c.maior);
  }
}

// The same rules, as the numbers a version text is compared by.
TEST(VersaoLida, WritesTheFourNumbersCompared) {
  const struct {
    const char* v;
    const char* lida;
  } casos[] = {
      {"1.0.2", "1.0.2.0"},        {"v1.2", "1.2.0.0"},
      {"V1.0.2", "0.0.2.0"},       {"1.0.2-beta", "1.0.0.0"},
      {"1.0.1.0.5", "1.0.1.0"},    {"1..2", "1.0.2.0"},
      {"", "0.0.0.0"},             {"99999999999999999999", "9223372036854775807.0.0.0"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(versaoLida(c.v), c.lida);
  }
}

TEST(HostOficial, IsTheDomainAndItsWwwForm) {
  const std::string d(dominioOficial);
  EXPECT_TRUE(hostOficial(d));
  EXPECT_TRUE(hostOficial("www." + d));
  for (const std::string& h : {"www.www." + d, "x." + d, d + ".", "w" + d, "www" + d, d.substr(1), std::string()}) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(hostOficial(h));
  }
}

TEST(UrlAtualizacaoOk, NeedsHttpsAndAsksThePredicateWithTheLowerCasedHost) {
  const std::string d(dominioOficial);
  const struct {
    std::string url;
    bool aceita;
    const char* hostVisto;  // what the predicate received; nullptr: not asked
  } casos[] = {
      {"https://" + d + "/launcher/Brasaforte", true, dominioOficial.data()},
      {"HTTPS://WWW." + maiusculas(d) + ":8443/x?y#z", true, nullptr},
      {"https://usuario:senha@" + d + "/x", true, dominioOficial.data()},
      {"http://" + d + "/x", false, nullptr},
      {"ftp://" + d + "/x", false, nullptr},
      {d + "/x", false, nullptr},
      {"", false, nullptr},
      {"https://exemplo.com/x", false, "exemplo.com"},
      {"https://[::1]:9/x", false, "::1"},
      {"https://" + d + "./x", false, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.url);
    std::vector<std::string> vistos;
    const bool ok = urlAtualizacaoOk(c.url, [&](std::string_view h) {
      vistos.emplace_back(h);
      return hostOficial(h);
    });
    EXPECT_EQ(ok, c.aceita);
    if (c.hostVisto != nullptr) {
      EXPECT_EQ(vistos, std::vector<std::string>{c.hostVisto});
    }
  }
}

// URLs whose host one parser reads differently from another (libcurl, WinHTTP, WHATWG parsers) are
// refused before any parser is asked, even when the guard's own parser would read the official host.
TEST(UrlAtualizacaoOk, RefusesAnAuthorityThatParsersReadDifferently) {
  const std::string d(dominioOficial);
  const std::string casos[] = {
      "https://evil.example\\@" + d + "/x",       // libcurl: user "evil.example\"; WHATWG: host evil.example
      "https://" + d + "\\@evil.example/x",
      "https://" + d + "\\x",                     // WHATWG: path "/x"; libcurl: a host with a backslash
      "https://a@b@" + d + "/x",                    // first or last "@"
      "https://%62rasaforte.com.br/x",              // decoded or not
      "https://" + d + "%2f@evil.example/x",
      "https://\t" + d + "/x",                     // a tab is stripped by some, refused by others
      "https://" + d + "\n.evil.example/x",
      " https://" + d + "/x",
      "https://" + d + "/x ",
      "https://br\xc3\xa1saforte.com.br/x",         // punycode or not
      "https:" + d + "/x",                          // WHATWG reads the host without "//"; libcurl does not
      "https:/" + d + "/x",
      "https:\\\\" + d + "/x",
  };
  for (const auto& url : casos) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(urlAtualizacaoOk(url, [](std::string_view) { return true; }));
  }
  // A backslash, "%" or "@" after the authority is the path's or the query's, and harmless.
  for (const std::string& url : {"https://" + d + "/a\\b", "https://" + d + "/a%20b?c=@d"}) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(urlAtualizacaoOk(url, hostOficial));
  }
}

}  // namespace
}  // namespace brasaforte
