// The stand-in site shared by the network tests of one process, and small helpers around it.
// The client reads the proxy variables once, at its first request: siteComum() sets HTTPS_PROXY to the
// stand-in's proxy before that, so the real https://<dominioOficial>/ URLs reach it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "apoio/pasta_temporaria.hpp"
#include "constantes.hpp"
#include "http.hpp"
#include "standin.hpp"

namespace brasaforte::teste {

// The build's certificates: the folder of the bundle the test variant trusts.
inline std::filesystem::path pastaCertificados() { return std::filesystem::path(caExtra).parent_path(); }

// Files served by the shared site (its folder is made once per process, and removed at its exit after
// the site has stopped).
inline std::filesystem::path pastaSite() {
  static const std::filesystem::path p = [] {
    static const pastaTemporaria pasta("brasaforte-rede");
    const auto& d = pasta.caminho();
    std::filesystem::create_directories(d / "jogar");
    std::ofstream(d / "jogar" / "index.html") << "<!doctype html><title>Brasaforte</title>\n";
    std::ofstream(d / "noticias.json") << R"([{"data":"2024-05-01","titulo":"Um","resumo":"r","tags":["a"]}])";
    return d;
  }();
  return p;
}

inline standin::site& siteComum() {
  static const std::unique_ptr<standin::site> s = [] {
    auto r = standin::site::iniciar({.pasta = pastaSite(), .certificados = pastaCertificados()});
    if (!r) {
      std::fprintf(stderr, "site local: %s\n", r.error().c_str());
      std::abort();
    }
    ::setenv("HTTPS_PROXY", (*r)->urlProxy().c_str(), 1);
    return std::move(*r);
  }();
  return *s;
}

// A GET that keeps the body.
struct obtido {
  resultado<long> status;
  std::string corpo;
};
inline obtido obter(const clienteHttp& c, const std::string& url) {
  std::string corpo;
  receptor r;
  r.dados = [&](std::string_view p) {
    corpo.append(p);
    return true;
  };
  auto s = c.get(url, r);
  return {s, corpo};
}

// Text of a failed result, or a note saying it did not fail, for EXPECT_THAT(…, HasSubstr(…)).
template <class T>
std::string erroDe(const resultado<T>& r) {
  return r ? std::string("(não falhou)") : r.error();
}

}  // namespace brasaforte::teste
