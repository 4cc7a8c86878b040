// URL parts as the link checks' parser gives them: scheme, user information, host.
#include "url.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace brasaforte {
namespace {

TEST(PartesDaUrl, GivesSchemeUserPresenceAndHost) {
  const struct {
    const char* url;
    const char* esquema;
    bool temUsuario;
    const char* host;
  } casos[] = {
      {"https://discord.gg/x", "https", false, "discord.gg"},
      {"HTTPS://Discord.GG:8443/x?y#z", "https", false, "Discord.GG"},
      {"https://@discord.gg/", "https", true, "discord.gg"},
      {"https://:@discord.gg/", "https", true, "discord.gg"},
      {"https://eu:segredo@discord.gg/", "https", true, "discord.gg"},
      {"https://discord.gg./", "https", false, "discord.gg."},
      {"https://[::1]:8080/", "https", false, "::1"},
      {"https://127.1/", "https", false, "127.0.0.1"},
      {"xyz://exemplo/a", "xyz", false, "exemplo"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.url);
    const auto p = partesDaUrl(c.url);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->esquema, c.esquema);
    EXPECT_EQ(p->temUsuario, c.temUsuario);
    EXPECT_EQ(p->host, c.host);
  }
}

TEST(PartesDaUrl, RefusesWhatDoesNotParse) {
  for (const std::string& url : std::initializer_list<std::string>{"", "discord.gg/x", "https://", "https://a b/", "https://discord.gg:porta/",
                                " https://discord.gg/", std::string("https://discord.gg/\0x", 21)}) {
    SCOPED_TRACE(url);
    const auto p = partesDaUrl(url);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), "URL inválida");
  }
}

}  // namespace
}  // namespace brasaforte
