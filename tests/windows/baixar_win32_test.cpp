// The verified download's size limit on Windows (WinHTTP, the Win32 file writer, BCrypt), against a
// loopback server of its own: exactly limiteDownload bytes are kept, one byte more is refused and its
// file removed, although its digest is right.
#include <gtest/gtest.h>

#include "apoio_win32.hpp"
#include "atualizacao.hpp"
#include "constantes.hpp"
#include "sha256.hpp"

namespace brasaforte {
namespace {

// A body of `n` bytes, one pattern for every size.
std::string corpoDe(std::int64_t n) {
  std::string s(static_cast<std::size_t>(n), '\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

std::string digestDe(const std::string& bytes) {
  auto h = sha256::iniciar();
  if (!h || !h->acrescentar(bytes)) return {};
  auto d = h->concluir();
  return d ? *d : std::string();
}

TEST(BaixarWin32, AcceptsExactlyTheLimitAndRefusesOneByteMore) {
  const std::string grande = corpoDe(limiteDownload + 1);
  const std::string_view limite = std::string_view(grande).substr(0, static_cast<std::size_t>(limiteDownload));
  teste::servidorRoteiro s([&](const std::string& cabeca) {
    const std::string_view corpo = cabeca.starts_with("GET /grande ") ? std::string_view(grande) : limite;
    return "HTTP/1.1 200 X\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\nConnection: close\r\n\r\n" +
           std::string(corpo);
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(s.porta());
  const clienteHttp cliente(limiteHttp);
  teste::pastaTemporaria pasta;
  const auto novo = pasta / L"Brasaforte.exe.new";
  {
    auto r = baixarVerificado(cliente, base + "/limite", digestDe(std::string(limite)), novo);
    ASSERT_TRUE(r) << r.error();
  }  // the verified file is held until the swap: let it go
  EXPECT_EQ(std::filesystem::file_size(novo), static_cast<std::uintmax_t>(limiteDownload));

  // The right digest of the longer body: the size check comes first.
  auto r = baixarVerificado(cliente, base + "/grande", digestDe(grande), novo);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "arquivo grande demais");
  EXPECT_FALSE(std::filesystem::exists(novo));
  EXPECT_EQ(limiteDownload, 209715200);
}

}  // namespace
}  // namespace brasaforte
