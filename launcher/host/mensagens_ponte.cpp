// The bridge's origin rules, messages and page script (mensagens_ponte.hpp).
#include "mensagens_ponte.hpp"

#include <nlohmann/json.hpp>

#include "json_escrita.hpp"

namespace brasaforte {

namespace {

// Turns a URL into an origin, writes the page script tied to that origin, and reads and writes the
// JSON messages exchanged with it. The origin goes into the guard that opens the script; a call
// the script posts comes back through lerChamada, and mensagemResposta builds the text that its
// receber function settles the promise from. Nothing is kept here between calls: the id and
// document token travel in each message and must return unchanged in the reply.
bool letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool digito(char c) { return c >= '0' && c <= '9'; }

// Shared by scriptPonte, which draws half as many bytes, and tokenValido, which counts digits.
// Keep it even: 33 would draw 16 bytes, giving 32 digits, and lerChamada would refuse the page's
// calls.
constexpr std::size_t tamanhoToken = 32;  // 16 random bytes in hexadecimal

}  // namespace

resultado<origem> origemDe(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return falha("URL sem esquema");
  origem o;
  for (char c : url.substr(0, sep)) {
    if (!letra(c) && !digito(c) && c != '+' && c != '-' && c != '.') return falha("esquema inválido");
    // Lower case, because guardaOrigem compares it exactly with location.protocol, which browsers
    // report in lower case.
    o.esquema += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  auto resto = url.substr(sep + 3);
  // Without a path, query or fragment the search gives npos and substr keeps the whole rest.
  resto = resto.substr(0, resto.find_first_of("/?#"));
  // A bracketed IPv6 host has colons of its own, which the split at the first colon below would
  // cut apart.
  if (resto.find('@') != std::string_view::npos || resto.find('[') != std::string_view::npos)
    return falha("origem não suportada");
  const auto doisPontos = resto.find(':');
  o.host = std::string(resto.substr(0, doisPontos));
  if (o.host.empty()) return falha("URL sem host");
  if (doisPontos != std::string_view::npos) {
    o.porta = std::string(resto.substr(doisPontos + 1));
    if (o.porta.empty()) return falha("porta vazia");
    for (char c : o.porta)
      if (!digito(c)) return falha("porta inválida");
  }
  return o;
}

std::string padraoOrigem(const origem& o) { return o.esquema + "://" + o.host + "/*"; }

bool nomeValido(std::string_view nome) {
  if (nome.empty() || !letra(nome.front())) return false;
  for (char c : nome)
    if (!letra(c) && !digito(c)) return false;
  return true;
}

// The text holds a bare return, so it must sit inside a function. location.protocol ends in a
// colon, hence "http:" for "http"; an empty porta matches the empty location.port of a URL without
// one.
std::string guardaOrigem(const origem& o) {
  return "if (window.top !== window || location.protocol !== " + jsonTexto(o.esquema + ":") +
         " || location.hostname !== " + jsonTexto(o.host) + " || location.port !== " + jsonTexto(o.porta) +
         ") return;\n";
}

// The canal lines go after receber and before the names are defined, so their return leaves window
// untouched. chamar stores the promise before enviar, so even an immediate reply finds it; receber
// deletes it first, so a repeated reply does nothing.
std::string scriptPonte(const origem& o, const std::vector<std::string>& nomes, std::string_view canal) {
  // The token is drawn once per document, when the script runs at its start, and stays inside it.
  return "(function () {\n'use strict';\n" + guardaOrigem(o) +
         "var bytes = new Uint8Array(" + std::to_string(tamanhoToken / 2) + "), documento = '', i;\n"
         "try { window.crypto.getRandomValues(bytes); } catch (x) { return; }\n"
         "for (i = 0; i < bytes.length; ++i) documento += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);\n"
         "var pendentes = new Map(), seq = 0;\n"
         "function receber(texto) {\n"
         "  var r, p, v;\n"
         "  if (typeof texto !== 'string') return;\n"
         "  try { r = JSON.parse(texto); } catch (x) { return; }\n"
         "  if (!r || r.documento !== documento) return;  // another document's reply\n"
         "  p = pendentes.get(r.id);\n"
         "  if (!p) return;\n"
         "  pendentes.delete(r.id);\n"
         "  if (!r.ok) { p.rejeitar(r.erro); return; }\n"
         "  try { v = JSON.parse(r.valor); } catch (x) { p.rejeitar(String(x)); return; }\n"
         "  p.resolver(v);\n"
         "}\n" +
         std::string(canal) +
         "function chamar(nome, args) {\n"
         "  return new Promise(function (resolver, rejeitar) {\n"
         "    var id = ++seq, texto;\n"
         "    try { texto = JSON.stringify(args); } catch (x) { rejeitar(String(x)); return; }\n"
         "    pendentes.set(id, {resolver: resolver, rejeitar: rejeitar});\n"
         "    enviar(JSON.stringify({id: id, documento: documento, nome: nome, args: texto}));\n"
         "  });\n"
         "}\n" +
         jsonTextos(nomes) +
         ".forEach(function (nome) {\n"
         "  window[nome] = function () { return chamar(nome, Array.prototype.slice.call(arguments)); };\n"
         "});\n"
         "})();\n";
}

resultado<chamadaPagina> lerChamada(std::string_view mensagem) {
  // With exceptions off, bad JSON gives a discarded value, which is not an object and fails the
  // next test.
  const auto m = nlohmann::json::parse(mensagem, nullptr, false);
  if (!m.is_object()) return falha("mensagem inválida");
  const auto id = m.find("id"), nome = m.find("nome"), args = m.find("args"), doc = m.find("documento");
  // Each end() test must come before its dereference. Negative or fractional ids are refused.
  if (id == m.end() || !id->is_number_unsigned() || nome == m.end() || !nome->is_string() || args == m.end() ||
      !args->is_string())
    return falha("mensagem inválida");
  std::string documento;
  if (doc != m.end()) {
    // A token that is present must be well formed: even "" is refused, and only a missing field
    // reads as none.
    if (!doc->is_string() || !tokenValido(doc->get_ref<const std::string&>())) return falha("mensagem inválida");
    documento = doc->get<std::string>();
  }
  return chamadaPagina{id->get<std::uint64_t>(), std::move(documento), nome->get<std::string>(),
                       args->get<std::string>()};
}

bool tokenValido(std::string_view documento) {
  if (documento.size() != tamanhoToken) return false;
  for (char c : documento)
    if (!digito(c) && !(c >= 'a' && c <= 'f')) return false;
  return true;
}

std::string mensagemResposta(std::uint64_t id, std::string_view documento, const resposta& r) {
  std::string inicio = "{\"id\":" + std::to_string(id);
  if (!documento.empty()) inicio += ",\"documento\":" + jsonTexto(documento);
  if (r.t == resposta::tipo::erro) return inicio + ",\"ok\":false,\"erro\":" + jsonTexto(r.texto) + "}";
  // The value is JSON inside a JSON string, so [1,2] travels as "[1,2]" and the script parses it a
  // second time.
  return inicio + ",\"ok\":true,\"valor\":" + jsonTexto(r.t == resposta::tipo::valor ? r.texto : "null") + "}";
}

}  // namespace brasaforte
