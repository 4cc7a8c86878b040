// The record of refused releases: `lancamentos.json` in the data folder, a JSON object
// {"recusados": [{"versao": …, "sha256": …}, …]}, oldest first. Touches only that file and its
// temporary sibling.
#include "lancamentos.hpp"

#include <nlohmann/json.hpp>

#include <iterator>
#include <optional>
#include <vector>

#include "arquivos.hpp"
#include "texto.hpp"
#include "versao.hpp"

namespace brasaforte {

namespace {

using json = nlohmann::json;

// Far more than maxLancamentos entries need; an older launcher may have written longer version texts.
constexpr std::size_t limiteArquivo = 1024 * 1024;
constexpr std::size_t limiteEntrada = 4096;  // one entry's object, when a damaged record is searched

bool digestoValido(std::string_view d) {
  if (d.size() != 64) return false;
  for (char c : d)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// The entry as it is kept and compared: the version's four numbers, the digest in lower case.
std::optional<lancamento> normalizado(std::string_view versao, std::string_view digesto) {
  if (!digestoValido(digesto)) return std::nullopt;
  return lancamento{versaoLida(versao), minusculasAscii(digesto)};
}

std::optional<lancamento> daEntrada(const json& e) {
  if (!e.is_object()) return std::nullopt;
  auto v = e.find("versao"), d = e.find("sha256");
  if (v == e.end() || !v->is_string() || d == e.end() || !d->is_string()) return std::nullopt;
  return normalizado(v->get_ref<const std::string&>(), d->get_ref<const std::string&>());
}

void juntar(std::vector<lancamento>& lista, const lancamento& l) {
  std::erase_if(lista, [&](const lancamento& e) { return e.Versao == l.Versao && e.SHA256 == l.SHA256; });
  lista.push_back(l);
}

// A record that does not parse whole (cut short, bytes changed, too long to read): each flat object after
// the "recusados" key that still parses on its own is an entry.
std::vector<lancamento> salvar(std::string_view texto) {
  std::vector<lancamento> lista;
  const auto chave = texto.find("\"recusados\"");
  if (chave == std::string_view::npos) return lista;
  for (auto i = texto.find('{', chave); i != std::string_view::npos; i = texto.find('{', i + 1)) {
    const auto fim = texto.find('}', i);
    if (fim == std::string_view::npos) break;
    if (fim - i > limiteEntrada) continue;
    const json e = json::parse(texto.substr(i, fim - i + 1), nullptr, /*allow_exceptions=*/false);
    if (auto l = daEntrada(e)) juntar(lista, *l);
  }
  return lista;
}

std::vector<lancamento> lerTodos(const std::filesystem::path& dataDir) {
  auto bytes = lerComum(arquivoLancamentos(dataDir), limiteArquivo);
  std::vector<lancamento> lista;
  if (!bytes) return lista;
  const json doc = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return salvar(*bytes);
  if (!doc.is_object()) return lista;
  auto recusados = doc.find("recusados");
  if (recusados == doc.end() || !recusados->is_array()) return lista;
  for (const auto& e : *recusados)
    if (auto l = daEntrada(e)) juntar(lista, *l);
  return lista;
}

}  // namespace

std::filesystem::path arquivoLancamentos(const std::filesystem::path& dataDir) { return dataDir / "lancamentos.json"; }

bool jaRecusado(const std::filesystem::path& dataDir, const lancamento& l) {
  const auto procurado = normalizado(l.Versao, l.SHA256);
  if (!procurado) return false;
  for (const auto& e : lerTodos(dataDir))
    if (e.Versao == procurado->Versao && e.SHA256 == procurado->SHA256) return true;
  return false;
}

resultado<void> registroGravavel(const std::filesystem::path& dataDir) {
  const auto registro = arquivoLancamentos(dataDir);
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(registro, ec)))
    return falha("o registro de versões recusadas não pode ser gravado: " + textoDoCaminho(registro) + " é uma pasta");
  return {};
}

resultado<void> registrarRecusado(const std::filesystem::path& dataDir, const lancamento& l) {
  const auto novo = normalizado(l.Versao, l.SHA256);
  if (!novo) return falha("resumo SHA-256 inválido: a versão não foi registrada");
  auto lista = lerTodos(dataDir);
  juntar(lista, *novo);
  if (lista.size() > maxLancamentos) lista.erase(lista.begin(), lista.end() - maxLancamentos);

  json recusados = json::array();
  for (const auto& e : lista) recusados.push_back({{"versao", e.Versao}, {"sha256", e.SHA256}});
  const std::string texto = json{{"recusados", recusados}}.dump(1, ' ') + "\n";

  // Written beside and renamed over: two launchers finishing at once take turns on the temporary file. A
  // temporary file left by a launcher killed mid-write holds no lock, so this write replaces it.
  const auto destino = arquivoLancamentos(dataDir);
  auto temporario = destino;
  temporario += ".tmp";
  auto f = criarTravado(temporario);
  if (!f) return falha(f.error());
  auto desfazer = [&](std::string erro) -> resultado<void> {
    if (f->aindaNoLugar()) (void)apagar(temporario);
    return falha(std::move(erro));
  };
  if (auto e = f->escrever(texto); !e) return desfazer(e.error());
  if (auto s = f->sincronizar(); !s) return desfazer(s.error());
  if (auto r = renomear(temporario, destino); !r) return desfazer(r.error());
  return {};
}

}  // namespace brasaforte
