// The bridge's origin rules, messages and page scripts (mensagens_ponte.hpp).
#include "mensagens_ponte.hpp"

#include <nlohmann/json.hpp>

#include "json_escrita.hpp"

namespace brasaforte {

namespace {

bool letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool digito(char c) { return c >= '0' && c <= '9'; }

std::string js(std::string_view texto) { return nlohmann::json(std::string(texto)).dump(); }

// The check that opens both scripts: top frame, exact protocol, host name and port.
std::string guarda(const origem& o) {
  return "if (window.top !== window || location.protocol !== " + js(o.esquema + ":") +
         " || location.hostname !== " + js(o.host) + " || location.port !== " + js(o.porta) +
         ") return;\n";
}

}  // namespace

resultado<origem> origemDe(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return falha("URL sem esquema");
  origem o;
  for (char c : url.substr(0, sep)) {
    if (!letra(c) && !digito(c) && c != '+' && c != '-' && c != '.') return falha("esquema inválido");
    o.esquema += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  auto resto = url.substr(sep + 3);
  resto = resto.substr(0, resto.find_first_of("/?#"));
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

std::string scriptMundo(const origem& o) {
  return "(function () {\n'use strict';\n" + guarda(o) +
         "var canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers." +
         mundoPonte + ";\n"
         "if (!canal) return;\n"
         "document.addEventListener('brasaforte:chamada', function (e) {\n"
         "  var texto = e.detail, id;\n"
         "  if (typeof texto !== 'string') return;\n"
         "  try { id = JSON.parse(texto).id; } catch (x) { return; }\n"
         "  function responder(r) {\n"
         "    r.id = id;\n"
         "    document.dispatchEvent(new CustomEvent('brasaforte:resposta', {detail: JSON.stringify(r)}));\n"
         "  }\n"
         "  canal.postMessage(texto).then(function (v) { responder({ok: true, valor: String(v)}); },\n"
         "    function (x) { responder({ok: false, erro: x && x.message !== undefined ? String(x.message) : String(x)}); });\n"
         "});\n"
         "})();\n";
}

std::string scriptPagina(const origem& o, const std::vector<std::string>& nomes) {
  nlohmann::json lista = nomes;
  return "(function () {\n'use strict';\n" + guarda(o) +
         "var pendentes = new Map(), seq = 0;\n"
         "document.addEventListener('brasaforte:resposta', function (e) {\n"
         "  var r, p, v;\n"
         "  if (typeof e.detail !== 'string') return;\n"
         "  try { r = JSON.parse(e.detail); } catch (x) { return; }\n"
         "  p = pendentes.get(r.id);\n"
         "  if (!p) return;\n"
         "  pendentes.delete(r.id);\n"
         "  if (!r.ok) { p.rejeitar(r.erro); return; }\n"
         "  try { v = JSON.parse(r.valor); } catch (x) { p.rejeitar(String(x)); return; }\n"
         "  p.resolver(v);\n"
         "});\n"
         "function chamar(nome, args) {\n"
         "  return new Promise(function (resolver, rejeitar) {\n"
         "    var id = ++seq, texto;\n"
         "    try { texto = JSON.stringify(args); } catch (x) { rejeitar(String(x)); return; }\n"
         "    pendentes.set(id, {resolver: resolver, rejeitar: rejeitar});\n"
         "    document.dispatchEvent(new CustomEvent('brasaforte:chamada',\n"
         "      {detail: JSON.stringify({id: id, nome: nome, args: texto})}));\n"
         "  });\n"
         "}\n" +
         lista.dump() +
         ".forEach(function (nome) {\n"
         "  window[nome] = function () { return chamar(nome, Array.prototype.slice.call(arguments)); };\n"
         "});\n"
         "})();\n";
}

std::string scriptMensagens(const origem& o, const std::vector<std::string>& nomes) {
  nlohmann::json lista = nomes;
  return "(function () {\n'use strict';\n" + guarda(o) +
         "var canal = window.chrome && window.chrome.webview;\n"
         "if (!canal) return;\n"
         "var pendentes = new Map(), seq = 0;\n"
         "canal.addEventListener('message', function (e) {\n"
         "  var r, p, v;\n"
         "  if (typeof e.data !== 'string') return;\n"
         "  try { r = JSON.parse(e.data); } catch (x) { return; }\n"
         "  p = pendentes.get(r.id);\n"
         "  if (!p) return;\n"
         "  pendentes.delete(r.id);\n"
         "  if (!r.ok) { p.rejeitar(r.erro); return; }\n"
         "  try { v = JSON.parse(r.valor); } catch (x) { p.rejeitar(String(x)); return; }\n"
         "  p.resolver(v);\n"
         "});\n"
         "function chamar(nome, args) {\n"
         "  return new Promise(function (resolver, rejeitar) {\n"
         "    var id = ++seq, texto;\n"
         "    try { texto = JSON.stringify(args); } catch (x) { rejeitar(String(x)); return; }\n"
         "    pendentes.set(id, {resolver: resolver, rejeitar: rejeitar});\n"
         "    canal.postMessage(JSON.stringify({id: id, nome: nome, args: texto}));\n"
         "  });\n"
         "}\n" +
         lista.dump() +
         ".forEach(function (nome) {\n"
         "  window[nome] = function () { return chamar(nome, Array.prototype.slice.call(arguments)); };\n"
         "});\n"
         "})();\n";
}

resultado<chamadaPagina> lerChamada(std::string_view mensagem) {
  const auto m = nlohmann::json::parse(mensagem, nullptr, false);
  if (!m.is_object()) return falha("mensagem inválida");
  const auto id = m.find("id"), nome = m.find("nome"), args = m.find("args");
  if (id == m.end() || !id->is_number_unsigned() || nome == m.end() || !nome->is_string() || args == m.end() ||
      !args->is_string())
    return falha("mensagem inválida");
  return chamadaPagina{id->get<std::uint64_t>(), nome->get<std::string>(), args->get<std::string>()};
}

std::string mensagemResposta(std::uint64_t id, const resposta& r) {
  const std::string inicio = "{\"id\":" + std::to_string(id);
  if (r.t == resposta::tipo::erro) return inicio + ",\"ok\":false,\"erro\":" + jsonTexto(r.texto) + "}";
  return inicio + ",\"ok\":true,\"valor\":" + jsonTexto(r.t == resposta::tipo::valor ? r.texto : "null") + "}";
}

}  // namespace brasaforte
