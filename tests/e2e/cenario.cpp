// The scene of cenario.hpp: site files, the stand-in, the launcher copy and its environment.
#include "cenario.hpp"

#include "constantes.hpp"
#include "pagina.hpp"

namespace brasaforte::e2e {

namespace fs = std::filesystem;

fs::path exeTeste() { return BRASAFORTE_EXE_TESTE; }
fs::path exeTesteNovo() { return BRASAFORTE_EXE_TESTE_NOVO; }
fs::path pastaArtefatos() { return BRASAFORTE_ARTEFATOS; }

std::string manifesto(std::string_view versao, std::string_view caminho, std::string_view sha256) {
  return "{\"versao\": \"" + std::string(versao) + "\", \"url\": \"https://" + std::string(dominioOficial) +
         std::string(caminho) + "\", \"sha256\": \"" + std::string(sha256) + "\"}";
}

void cenario::SetUp() {
  // Site content: two news items, a community link, a manifest naming this very version (no update),
  // and the play page.
  escrever(site_ / "noticias.json", R"([
    {"data": "2026-12-12T18:00:00-03:00", "titulo": "Temporada do Inverno Rubro", "resumo": "Novas masmorras geladas e o chefe Jarl Cinzento.", "tags": ["temporada", "evento"]},
    {"data": "2026-12-05", "titulo": "Manutenção programada", "resumo": "Os reinos ficam fora do ar das 4h às 6h.", "tags": null}
  ])");
  escrever(site_ / "launcher" / "config.json", R"({"discord": "https://discord.gg/brasaforte"})");
  escrever(site_ / "launcher" / "linux" / "versao.json", manifesto("1.0.1", "/downloads/novo", std::string(64, '0')));
  escrever(site_ / "jogar" / "index.html", "<!doctype html><title>Brasaforte</title><body style=\"background:#0c0a09\">jogo</body>\n");

  fs::create_directories(exe_.parent_path());
  fs::copy_file(exeTeste(), exe_);
  fs::create_directories(dados_);
  fs::create_directories(raiz_ / "home");
  fs::create_directories(pastaArtefatos());

  // The build's certificate folder is where the test variant's trusted bundle lies.
  auto s = standin::site::iniciar({.pasta = site_, .certificados = fs::path(caExtra).parent_path()});
  ASSERT_TRUE(s) << s.error();
  standin_ = std::move(*s);
}

void cenario::TearDown() {
  processos_.clear();  // kills and reaps the launchers and whatever they started
  encerrarDescendentes();
  if (standin_) standin_->parar();
}

processoLauncher& cenario::iniciarLauncher(std::vector<std::string> argumentos,
                                           std::map<std::string, std::optional<std::string>> mudancas) {
  partida p{.exe = exe_, .argumentos = std::move(argumentos), .ambiente = {}, .pasta = {}, .saida = saida_};
  // Only HTTPS_PROXY steers the launcher to the stand-in; other proxy settings of the machine stay out.
  for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    p.ambiente[v] = std::nullopt;
  p.ambiente["HTTPS_PROXY"] = standin_->urlProxy();
  p.ambiente["LOCALAPPDATA"] = dados_.string();
  p.ambiente["HOME"] = (raiz_ / "home").string();
  p.ambiente["XDG_DATA_HOME"] = std::nullopt;
  p.ambiente["XDG_CACHE_HOME"] = std::nullopt;
  p.ambiente["XDG_CONFIG_HOME"] = std::nullopt;
  for (auto& [nome, valor] : mudancas) p.ambiente[nome] = valor;
  processos_.push_back(std::make_unique<processoLauncher>(p));
  return *processos_.back();
}

std::vector<standin::requisicao> cenario::requisicoes(const std::string& caminho) const {
  std::vector<standin::requisicao> saida;
  for (auto& r : standin_->requisicoes())
    if (r.caminho == caminho) saida.push_back(r);
  return saida;
}

std::string cenario::diagnostico() const {
  std::string saida = "pedidos ao site:\n";
  for (auto& r : standin_->requisicoes()) saida += "  " + r.metodo + " " + r.caminho + "\n";
  saida += "processos:\n" + descreverFilhos();
  saida += "saída do launcher:\n" + lerArquivo(saida_);
  return saida;
}

bool cenario::esperarRequisicao(const std::string& caminho, std::size_t vezes) {
  return esperarAte([&] { return requisicoes(caminho).size() >= vezes; });
}

resultado<imagem> cenario::tentarCaptura(const std::string& rotulo) {
  const auto* teste = ::testing::UnitTest::GetInstance()->current_test_info();
  const auto nome = std::string(teste->test_suite_name()) + "." + teste->name() + "-" + rotulo + ".png";
  std::string arquivo;
  for (char c : nome) arquivo += (c == '/' ? '_' : c);  // parameterised names hold slashes
  return capturarTela(pastaArtefatos() / arquivo);
}

std::optional<imagem> cenario::capturar(const std::string& rotulo) {
  auto img = tentarCaptura(rotulo);
  if (!img) {
    ADD_FAILURE() << "captura de tela: " << img.error();
    return std::nullopt;
  }
  return std::move(*img);
}

std::optional<imagem> cenario::capturarAte(const std::string& rotulo,
                                           const std::function<bool(const imagem&)>& condicao) {
  std::optional<imagem> ultima;
  std::string erro;
  esperarAte([&] {
    auto img = tentarCaptura(rotulo);
    if (!img) {
      erro = img.error();
      return false;
    }
    ultima = std::move(*img);
    return condicao(*ultima);
  });
  if (!ultima) ADD_FAILURE() << "captura de tela: " << erro;
  return ultima;
}

cenario::telaDeErro cenario::capturarErroNaMensagem() {
  telaDeErro r;
  r.tela = capturarAte("erro", [&](const imagem& t) {
    r.janela = janelaLauncherNaTela(t);
    r.area = areaDaMensagem(t, r.janela);
    return r.area && pixelsDeErro(t, *r.area) > 10;
  });
  return r;
}

}  // namespace brasaforte::e2e
