// The bridge's JSON writer on texts taken from the input (separated by NUL bytes): whatever jsonTexto,
// jsonMapa and jsonNoticias write parses back with nlohmann/json to the same texts (each invalid UTF-8
// byte as U+FFFD), holds no raw "<", ">", "&", U+2028, U+2029 or control byte, and uses only the
// escapes of json_escrita.hpp.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "exigir.hpp"
#include "json_escrita.hpp"

namespace {

using namespace brasaforte;
using fuzz::exigir;

// Length of the well-formed UTF-8 sequence at the start of `s` (Unicode's table of well-formed byte
// sequences), or 0 when the first byte starts none.
std::size_t sequencia(std::string_view s) {
  const auto b = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  const auto em = [&](std::size_t i, unsigned de, unsigned ate) { return b(i) >= de && b(i) <= ate; };
  const unsigned c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return em(1, 0x80, 0xBF) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned de = c == 0xE0 ? 0xA0 : 0x80, ate = c == 0xED ? 0x9F : 0xBF;
    return em(1, de, ate) && em(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned de = c == 0xF0 ? 0x90 : 0x80, ate = c == 0xF4 ? 0x8F : 0xBF;
    return em(1, de, ate) && em(2, 0x80, 0xBF) && em(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// The text the page must receive, and how many bytes were invalid.
std::string saneado(std::string_view s, std::size_t* invalidos = nullptr) {
  std::string r;
  std::size_t n = 0;
  while (!s.empty()) {
    const std::size_t k = sequencia(s);
    if (k == 0) {
      r += "\xEF\xBF\xBD";
      ++n;
      s.remove_prefix(1);
    } else {
      r.append(s.substr(0, k));
      s.remove_prefix(k);
    }
  }
  if (invalidos) *invalidos = n;
  return r;
}

// Raw bytes and escapes of one JSON output. Returns how many \ufffd escapes it holds.
std::size_t conferirSaida(std::string_view j) {
  exigir(j.find_first_of("<>&") == std::string_view::npos, "\"<\", \">\" ou \"&\" sem escape");
  exigir(j.find("\xE2\x80\xA8") == std::string_view::npos && j.find("\xE2\x80\xA9") == std::string_view::npos,
         "U+2028 ou U+2029 sem escape");
  std::size_t fffd = 0;
  for (std::size_t i = 0; i < j.size(); ++i) {
    exigir(static_cast<unsigned char>(j[i]) >= 0x20, "byte de controle sem escape");
    if (j[i] != '\\') continue;
    exigir(i + 1 < j.size(), "barra no fim");
    const char e = j[++i];
    if (e == '"' || e == '\\' || e == 'n' || e == 'r' || e == 't') continue;
    exigir(e == 'u' && i + 4 < j.size(), "escape fora da lista");
    const std::string_view hex = j.substr(i + 1, 4);
    exigir(hex.find_first_not_of("0123456789abcdef") == std::string_view::npos, "escape \\u sem hex minúsculo");
    const unsigned long v = std::stoul(std::string(hex), nullptr, 16);
    const bool controle = v < 0x20 && v != '\n' && v != '\r' && v != '\t';
    exigir(controle || v == '<' || v == '>' || v == '&' || v == 0x2028 || v == 0x2029 || v == 0xFFFD,
           "escape \\u de um caractere que não precisa dele");
    if (v == 0xFFFD) ++fffd;
    i += 4;
  }
  return fffd;
}

nlohmann::json ler(const std::string& j) {
  nlohmann::json v = nlohmann::json::parse(j, nullptr, /*allow_exceptions=*/false);
  exigir(!v.is_discarded(), "a saída não é JSON");
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  std::string_view resto(reinterpret_cast<const char*>(dados), tamanho);
  std::vector<std::string> textos;
  while (true) {
    const auto nul = resto.find('\0');
    textos.emplace_back(resto.substr(0, nul));
    if (nul == std::string_view::npos) break;
    resto.remove_prefix(nul + 1);
  }
  // The whole input as one text too, NUL bytes included.
  textos.emplace_back(reinterpret_cast<const char*>(dados), tamanho);

  for (const std::string& t : textos) {
    const std::string j = jsonTexto(t);
    std::size_t invalidos = 0;
    const std::string esperado = saneado(t, &invalidos);
    exigir(conferirSaida(j) == invalidos, "\\ufffd não corresponde aos bytes inválidos");
    const nlohmann::json v = ler(j);
    exigir(v.is_string() && v.get<std::string>() == esperado, "jsonTexto não volta ao mesmo texto");
  }

  // A map of consecutive pairs.
  std::map<std::string, std::string> mapa;
  for (std::size_t i = 0; i + 1 < textos.size(); i += 2) mapa[textos[i]] = textos[i + 1];
  const std::string jm = jsonMapa(mapa);
  conferirSaida(jm);
  std::string composto = "{";
  std::set<std::string> chaves;
  for (const auto& [k, v] : mapa) {
    if (composto.size() > 1) composto += ',';
    composto += jsonTexto(k) + ":" + jsonTexto(v);
    chaves.insert(saneado(k));
  }
  exigir(jm == composto + "}", "jsonMapa não é a junção ordenada dos pares");
  const nlohmann::json om = ler(jm);
  exigir(om.is_object(), "jsonMapa não é um objeto");
  if (chaves.size() == mapa.size()) {  // no two keys that read the same once made valid
    exigir(om.size() == mapa.size(), "jsonMapa perdeu chaves");
    for (const auto& [k, v] : mapa) exigir(om.at(saneado(k)) == saneado(v), "jsonMapa não volta aos mesmos textos");
  }

  // News items of four texts and a list of tags; the first byte decides which lists are absent.
  listaNoticias lista;
  const unsigned bits = tamanho > 0 ? dados[0] : 0;
  if ((bits & 1) == 0) {
    lista.emplace();
    for (std::size_t i = 0; i + 3 < textos.size(); i += 4) {
      noticia n{textos[i], textos[i + 1], textos[i + 2], std::nullopt};
      if ((bits >> ((i / 4) % 7 + 1)) & 1) n.Tags = std::vector<std::string>(textos.begin() + static_cast<long>(i),
                                          textos.begin() + static_cast<long>(std::min(i + 6, textos.size())));
      lista->push_back(std::move(n));
    }
  }
  const std::string jn = jsonNoticias(lista);
  conferirSaida(jn);
  const nlohmann::json on = ler(jn);
  if (!lista) {
    exigir(jn == "null", "lista ausente não é null");
    return 0;
  }
  exigir(on.is_array() && on.size() == lista->size(), "jsonNoticias não tem os itens");
  std::string juntos = "[";
  for (std::size_t i = 0; i < lista->size(); ++i) {
    const noticia& n = (*lista)[i];
    const std::string item = jsonNoticia(n);
    exigir(item == "{\"data\":" + jsonTexto(n.Data) + ",\"titulo\":" + jsonTexto(n.Titulo) + ",\"resumo\":" +
                       jsonTexto(n.Resumo) + ",\"tags\":" + jsonTextos(n.Tags) + "}",
           "jsonNoticia fora da ordem dos campos");
    juntos += (i ? "," : "") + item;
    const nlohmann::json& o = on[i];
    exigir(o.size() == 4 && o.at("data") == saneado(n.Data) && o.at("titulo") == saneado(n.Titulo) &&
               o.at("resumo") == saneado(n.Resumo),
           "notícia não volta aos mesmos textos");
    if (!n.Tags) {
      exigir(o.at("tags").is_null(), "tags ausentes não são null");
    } else {
      exigir(o.at("tags").is_array() && o.at("tags").size() == n.Tags->size(), "tags perdidas");
      for (std::size_t k = 0; k < n.Tags->size(); ++k)
        exigir(o.at("tags")[k] == saneado((*n.Tags)[k]), "tag não volta ao mesmo texto");
    }
  }
  exigir(jn == juntos + "]", "jsonNoticias não é a junção dos itens");
  return 0;
}
