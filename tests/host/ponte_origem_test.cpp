// The bridge's origin rules, without a display.
#include <gtest/gtest.h>

#include "mensagens_ponte.hpp"

namespace brasaforte {
namespace {

// An accepted URL keeps only its scheme, lowercased ("HTTP" gives "http"), host and port; user
// info, an empty host or a non-digit port refuses it whole.
TEST(OrigemDe, SeparaEsquemaHostEPortaERecusaOResto) {
  struct {
    const char* url;
    bool ok;
    // The port stays text: "" means the URL named none, and no default is filled in for https.
    const char *esquema, *host, *porta;
  } casos[] = {
      {"http://127.0.0.1:41234/index.html", true, "http", "127.0.0.1", "41234"},
      {"http://127.0.0.1:41234", true, "http", "127.0.0.1", "41234"},
      {"HTTP://127.0.0.1:41234/?a#b", true, "http", "127.0.0.1", "41234"},
      {"https://brasaforte.com.br/jogar/", true, "https", "brasaforte.com.br", ""},
      {"http://user@127.0.0.1:41234/", false, "", "", ""},
      {"http://127.0.0.1:/", false, "", "", ""},
      {"http://127.0.0.1:8a/", false, "", "", ""},
      {"about:blank", false, "", "", ""},
      {"http:///x", false, "", "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.url);
    const auto o = origemDe(c.url);
    // ASSERT leaves the test on a mismatch, so the dereferences below never touch an empty
    // optional.
    ASSERT_EQ(o.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(o->esquema, c.esquema);
    EXPECT_EQ(o->host, c.host);
    EXPECT_EQ(o->porta, c.porta);
  }
  // The pattern drops the port, so it cannot tell 41234 from 41235.
  EXPECT_EQ(padraoOrigem(*origemDe("http://127.0.0.1:41234")), "http://127.0.0.1/*");
}

}  // namespace
}  // namespace brasaforte
