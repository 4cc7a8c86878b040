// The news and manifest readers on a body already in hand: the same checks the fetching readers make
// (the network tests cover those), with the launcher's limits.
#include <gtest/gtest.h>

#include <string>

#include "constantes.hpp"
#include "documentos.hpp"

namespace brasaforte {
namespace {

std::string itens(int n, const std::string& titulo = "T") {
  std::string s = "[";
  for (int i = 0; i < n; ++i)
    s += (i ? "," : "") + std::string(R"({"data":"2026-01-0)") + std::to_string(i % 9 + 1) + R"(","titulo":")" +
         titulo + R"(","resumo":"r","tags":["a"]})";
  return s + "]";
}

TEST(NoticiasDoCorpo, KeepsTheFirstEightAndCutsTheirTexts) {
  auto l = noticiasDoCorpo(itens(12, std::string(250, 'x')));
  ASSERT_TRUE(l) << l.error();
  ASSERT_TRUE(l->has_value());
  ASSERT_EQ((*l)->size(), maxNoticias);
  EXPECT_EQ((*l)->front().Titulo, std::string(maxCaracteresTitulo, 'x') + "…");
  EXPECT_EQ((*l)->back().Data, "2026-01-08");
}

TEST(NoticiasDoCorpo, NullIsAbsentAndTheLimitCutsALongerBody) {
  auto nulo = noticiasDoCorpo("null");
  ASSERT_TRUE(nulo);
  EXPECT_FALSE(nulo->has_value());
  // A value that ends only past limiteJSON is cut there, as the fetch stops there.
  const std::string longo = R"([{"titulo":")" + std::string(static_cast<std::size_t>(limiteJSON), 'x') + R"("}])";
  auto cortado = noticiasDoCorpo(longo);
  ASSERT_FALSE(cortado);
  EXPECT_EQ(cortado.error(), "JSON truncado");
  EXPECT_EQ(noticiasDoCorpo(R"({"titulo":"x"})").error(), "tipo errado no documento");
}

TEST(VersaoDoCorpo, NormalisesTheDigestAndRefusesAnIncompleteManifest) {
  const std::string digesto(64, 'A');
  auto v = versaoDoCorpo(R"({"versao":"1.0.2","url":"https://x/","sha256":"  )" + digesto + R"( "})");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->SHA256, std::string(64, 'a'));
  for (const std::string& corpo :
       {R"({"versao":"1.0.2","url":"","sha256":")" + digesto + R"("})",
        R"({"versao":"1.0.2","url":"https://x/","sha256":")" + digesto.substr(1) + R"("})", std::string("null")}) {
    SCOPED_TRACE(corpo);
    auto r = versaoDoCorpo(corpo);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "versao.json incompleto");
  }
  EXPECT_EQ(versaoDoCorpo(R"({"versao":2})").error(), "tipo errado em \"versao\"");
}

}  // namespace
}  // namespace brasaforte
