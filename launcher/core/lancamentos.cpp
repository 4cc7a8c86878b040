// The record of refused releases: `lancamentos.json` in the data folder, a JSON object
// {"recusados": [{"versao": …, "sha256": …}, …]}, oldest first. Touches only that file and its
// temporary sibling.
#include "lancamentos.hpp"

#include <nlohmann/json.hpp>

#include <iterator>
#include <vector>

#include "arquivos.hpp"

namespace brasaforte {

namespace {

using json = nlohmann::json;

constexpr std::size_t limiteArquivo = 64 * 1024;  // far more than maxLancamentos entries need

std::vector<lancamento> lerTodos(const std::filesystem::path& dataDir) {
  auto bytes = lerComum(arquivoLancamentos(dataDir), limiteArquivo);
  std::vector<lancamento> lista;
  if (!bytes) return lista;
  const json doc = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return lista;
  auto recusados = doc.find("recusados");
  if (recusados == doc.end() || !recusados->is_array()) return lista;
  for (const auto& e : *recusados) {
    if (!e.is_object()) continue;
    auto v = e.find("versao"), d = e.find("sha256");
    if (v != e.end() && v->is_string() && d != e.end() && d->is_string())
      lista.push_back({v->get<std::string>(), d->get<std::string>()});
  }
  return lista;
}

}  // namespace

std::filesystem::path arquivoLancamentos(const std::filesystem::path& dataDir) { return dataDir / "lancamentos.json"; }

bool jaRecusado(const std::filesystem::path& dataDir, const lancamento& l) {
  for (const auto& e : lerTodos(dataDir))
    if (e.Versao == l.Versao && e.SHA256 == l.SHA256) return true;
  return false;
}

resultado<void> registrarRecusado(const std::filesystem::path& dataDir, const lancamento& l) {
  auto lista = lerTodos(dataDir);
  std::erase_if(lista, [&](const lancamento& e) { return e.Versao == l.Versao && e.SHA256 == l.SHA256; });
  lista.push_back(l);
  if (lista.size() > maxLancamentos) lista.erase(lista.begin(), lista.end() - maxLancamentos);

  json recusados = json::array();
  for (const auto& e : lista) recusados.push_back({{"versao", e.Versao}, {"sha256", e.SHA256}});
  // Invalid UTF-8 in a version text is replaced, not a reason to fail.
  const std::string texto = json{{"recusados", recusados}}.dump(1, ' ', false, json::error_handler_t::replace) + "\n";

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
