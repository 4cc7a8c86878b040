// decodificarJSON for the news list, the remote configuration and the version manifest, on the same
// bytes: no crash, no hang, bounded memory; every failure is one of the documented texts and leaves
// the record as it was; decoded texts are valid UTF-8; a document that nlohmann/json accepts whole is
// never reported as a syntax error.
//
// Input of fuzz_documentos: the document's bytes. Input of fuzz_documentos_grandes (built with
// DOCUMENTOS_GRANDES): a byte 01, 02 or 03 (news, configuration, manifest: that one document only, to
// stay within the time limit under the sanitizers), a length byte k, and a body of limiteJSON bytes
// (the most getJSON ever decodes) made of the next k bytes followed by the rest repeated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "constantes.hpp"
#include "documentos.hpp"
#include "exigir.hpp"
#include "json_escrita.hpp"
#include "texto.hpp"

namespace {

using namespace brasaforte;
using fuzz::exigir;

#ifdef DOCUMENTOS_GRANDES
std::string corpoGrande(std::string_view in) {
  const std::size_t k = in.empty() ? 0 : static_cast<unsigned char>(in.front());
  if (!in.empty()) in.remove_prefix(1);
  std::string s(in.substr(0, k));
  const std::string_view repetido = in.substr(std::min(k, in.size()));
  const auto limite = static_cast<std::size_t>(limiteJSON);
  s.reserve(limite);
  if (repetido.empty()) return s;
  while (s.size() < limite) s.append(repetido.substr(0, limite - s.size()));
  return s;
}
#endif

bool comeca(std::string_view s, std::string_view p) { return s.starts_with(p); }

void erroConhecido(const std::string& e) {
  bool ok = e == "JSON vazio" || e == "JSON truncado" || e == "JSON aninhado demais" ||
            e == "tipo errado no documento" || e == "tipo errado em item da lista";
  if (comeca(e, "JSON inválido no byte ")) {
    const std::string_view n = std::string_view(e).substr(std::string_view("JSON inválido no byte ").size());
    ok = !n.empty() && n.front() != '0' && n.find_first_not_of("0123456789") == std::string_view::npos;
  }
  for (const char* campo : {"data", "titulo", "resumo", "tags", "discord", "versao", "url", "sha256"})
    ok = ok || e == "tipo errado em \"" + std::string(campo) + "\"";
  exigir(ok, "erro fora da lista documentada");
}

bool sintaxe(const std::string& e) {
  return e == "JSON vazio" || e == "JSON truncado" || comeca(e, "JSON inválido");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  std::string_view entrada(reinterpret_cast<const char*>(dados), tamanho);
  std::string grande;
  unsigned so = 0;  // 0: all three documents; 1 to 3: only that one
#ifdef DOCUMENTOS_GRANDES
  if (entrada.empty()) return 0;
  {
    so = (static_cast<unsigned char>(entrada.front()) + 2u) % 3 + 1;  // 01, 02, 03
    grande = corpoGrande(entrada.substr(1));
    entrada = grande;
  }
#endif

  // nlohmann/json's own verdict on the whole bytes as one document (small inputs only: it builds a tree).
  bool aceitoInteiro = false;
  // A leading byte-order mark is skipped by nlohmann/json but is invalid JSON for the decoder.
  if (entrada.size() <= 64 * 1024 && !entrada.starts_with("\xEF\xBB\xBF"))
    aceitoInteiro = nlohmann::json::accept(entrada);

  const noticia marca{"marca", "marca", "marca", std::nullopt};
  listaNoticias lista = std::vector<noticia>{marca};
  if (so == 0 || so == 1) {
  if (const auto r = decodificarJSON(entrada, lista); r) {
    if (lista) {
      for (const noticia& n : *lista) {
        exigir(utf8Valido(n.Data) && utf8Valido(n.Titulo) && utf8Valido(n.Resumo), "texto de notícia com UTF-8 inválido");
        if (n.Tags)
          for (const std::string& t : *n.Tags) exigir(utf8Valido(t), "tag com UTF-8 inválido");
      }
    }
    exigir(nlohmann::json::accept(jsonNoticias(lista)), "jsonNoticias do resultado não é JSON");
  } else {
    erroConhecido(r.error());
    exigir(lista && lista->size() == 1 && lista->front().Titulo == "marca" && !lista->front().Tags,
           "a lista mudou numa falha");
    exigir(!(aceitoInteiro && sintaxe(r.error())), "erro de sintaxe em JSON válido (notícias)");
  }

  }

  configRemota cfg{"marca"};
  if (so == 0 || so == 2) {
  if (const auto r = decodificarJSON(entrada, cfg); r) {
    exigir(utf8Valido(cfg.Discord), "Discord com UTF-8 inválido");
  } else {
    erroConhecido(r.error());
    exigir(cfg.Discord == "marca", "a configuração mudou numa falha");
    exigir(!(aceitoInteiro && sintaxe(r.error())), "erro de sintaxe em JSON válido (configuração)");
  }

  }

  versaoInfo v{"marca", "marca", "marca", "marca"};
  if (so == 0 || so == 3) {
  if (const auto r = decodificarJSON(entrada, v); r) {
    exigir(utf8Valido(v.Versao) && utf8Valido(v.URL) && utf8Valido(v.SHA256) && utf8Valido(v.Assinatura),
           "manifesto com UTF-8 inválido");
  } else {
    erroConhecido(r.error());
    exigir(v.Versao == "marca" && v.URL == "marca" && v.SHA256 == "marca" && v.Assinatura == "marca",
           "o manifesto mudou numa falha");
    exigir(!(aceitoInteiro && sintaxe(r.error())), "erro de sintaxe em JSON válido (manifesto)");
  }
  }
  return 0;
}
