// The signature check on fixed bytes, one table for both platforms (OpenSSL here, BCrypt in the Windows
// suite under Wine): a signature made by OpenSSL's command line with the test key, and the ways a key or
// a signature can be malformed. Both backends must give every row the same answer.
#include <gtest/gtest.h>

#include <string>

#include "assinatura.hpp"
#include "chave_teste.hpp"

namespace brasaforte {
namespace {

// openssl dgst -sha256 -sign, its DER (r, s) rewritten as r || s in base64, over this text.
const versaoInfo assinado{"1.0.2", "https://brasaforte.com.br/downloads/brasaforte-1.0.2-windows.exe",
                          "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881",
                          "utzaeJO91MCTR3sBNb4JQj6ggj4iMCq2ftajLBxHGAk6P7qRf0C7SKi1QQrVVVspDeT7MS7RG0LnOEiOiivQfg=="};

versaoInfo comAssinatura(std::string a) {
  versaoInfo v = assinado;
  v.Assinatura = std::move(a);
  return v;
}

TEST(AssinaturaP256, TheSameBytesGetTheSameAnswerOnEveryPlatform) {
  const std::string chave(teste::chaveTestePublica);
  std::string maiusculas = chave;
  for (char& c : maiusculas)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  std::string foraDaCurva = chave;  // Y changed in its last digit: no longer a point of P-256
  foraDaCurva.back() = foraDaCurva.back() == 'c' ? 'd' : 'c';
  const std::string zeros = std::string(86, 'A') + "==";  // 64 zero bytes
  versaoInfo outraUrl = assinado;
  outraUrl.URL = "https://brasaforte.com.br/downloads/brasaforte-1.0.2-linux";
  struct {
    const char* nome;
    versaoInfo manifesto;
    std::string chave;
    bool aceito;
  } casos[] = {
      {"a assinatura feita pelo openssl", assinado, chave, true},
      {"a chave em maiúsculas", assinado, maiusculas, true},
      {"outro texto", outraUrl, chave, false},
      {"r trocado por n (fora do intervalo)",
       comAssinatura("/////wAAAAD//////////7zm+q2nF56E87nKwvxjJVE6P7qRf0C7SKi1QQrVVVspDeT7MS7RG0LnOEiOiivQfg=="), chave,
       false},
      {"r e s zero", comAssinatura(zeros), chave, false},
      {"a forma DER do openssl em vez de r || s",
       comAssinatura("MEUCIQC63Np4k73UwJNHewE1vglCPqCCPiIwKrZ+1qMsHEcYCQIgOj+6kX9Au0iotUEK1VVbKQ3k+zEu0RtC5zhIjoor0H4="),
       chave, false},
      {"chave fora da curva", assinado, foraDaCurva, false},
      {"chave comprimida (02 + X)", assinado, "02" + chave.substr(2, 64), false},
      {"chave sem o 04", assinado, chave.substr(2), false},
      {"chave com outro prefixo", assinado, "05" + chave.substr(2), false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto r = conferirAssinatura(c.manifesto, c.chave);
    EXPECT_EQ(r.has_value(), c.aceito);
    if (!r) {
      EXPECT_EQ(r.error(), "assinatura inválida");
    }
  }
}

TEST(ChavePublica, OneHundredThirtyHexDigitsOfAnUncompressedPoint) {
  const std::string chave(teste::chaveTestePublica);
  EXPECT_TRUE(lerChavePublica(chave));
  const std::string ruins[] = {chave.substr(0, 129), chave + "0", chave.substr(0, 129) + "g", " " + chave.substr(1),
                               "02" + chave.substr(2), std::string(130, '0'), std::string(64, 'a'), std::string()};
  for (const auto& ruim : ruins) {
    SCOPED_TRACE(ruim);
    const auto r = lerChavePublica(ruim);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "chave pública inválida: são 130 dígitos hexadecimais começando por 04");
  }
}

}  // namespace
}  // namespace brasaforte
