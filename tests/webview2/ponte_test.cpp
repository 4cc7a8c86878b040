// The bridge's call message as the host reads it: only a complete call can be served or answered.
#include <gtest/gtest.h>

#include "mensagens_ponte.hpp"

namespace {

TEST(PonteMensagens, LeSoChamadasCompletas) {
  const struct {
    const char* texto;
    bool valida;
  } casos[] = {
      {R"({"id":7,"nome":"arInit","args":"[]"})", true},
      {R"({"args":"[1]","nome":"arAbrir","id":1,"extra":true})", true},
      {R"({"nome":"arInit","args":"[]"})", false},            // no id: nothing to answer to
      {R"({"id":-1,"nome":"arInit","args":"[]"})", false},
      {R"({"id":"1","nome":"arInit","args":"[]"})", false},
      {R"({"id":1,"nome":7,"args":"[]"})", false},
      {R"({"id":1,"nome":"arInit","args":[]})", false},       // the arguments travel as JSON text
      {R"({"id":1,"documento":"0123456789abcdef0123456789abcdef","nome":"arInit","args":"[]"})", true},
      {R"({"id":1,"documento":"0123456789abcdef","nome":"arInit","args":"[]"})", false},
      {R"({"id":1,"documento":null,"nome":"arInit","args":"[]"})", false},
      {R"([1,"arInit","[]"])", false},
      {"isto não é JSON", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(brasaforte::lerChamada(c.texto).has_value(), c.valida);
  }
  const auto c = brasaforte::lerChamada(R"({"id":7,"nome":"arAbrir","args":"[\"x\"]"})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->id, 7u);
  EXPECT_EQ(c->nome, "arAbrir");
  EXPECT_EQ(c->args, R"(["x"])");
  EXPECT_EQ(c->documento, "");
  const auto d = brasaforte::lerChamada(R"({"id":2,"documento":"ffffffffffffffffffffffffffffffff","nome":"a","args":"[]"})");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->documento, std::string(32, 'f'));
}

}  // namespace
