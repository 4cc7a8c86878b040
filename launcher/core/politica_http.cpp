// The HTTPS client's shared rules (politica_http.hpp): the texts of its failures and the address
// arithmetic of redirects. Touches nothing.
#include "politica_http.hpp"

#include <vector>

#include "texto.hpp"

namespace brasaforte {

namespace {

// Returns views of string literals, so the text stays valid for the whole run and the callers
// below copy it only when they build a string. The switch has no default, which lets a compiler
// warn when an enumerator is added without a text.
std::string_view tabela(erroHttp tipo) {
  switch (tipo) {
    case erroHttp::tempoEsgotado: return "tempo esgotado";
    case erroHttp::tempoEsgotadoHandshake: return "tempo esgotado no handshake TLS";
    case erroHttp::servidorNaoEncontrado: return "servidor não encontrado (falha ao resolver o nome)";
    case erroHttp::proxyNaoEncontrado: return "proxy não encontrado (falha ao resolver o nome)";
    case erroHttp::semConexaoServidor:
      return "não foi possível conectar ao servidor (conexão recusada ou inalcançável)";
    case erroHttp::semConexaoProxy: return "não foi possível conectar ao proxy (conexão recusada ou inalcançável)";
    case erroHttp::proxyRecusou: return "o proxy recusou a conexão";
    case erroHttp::certificadoNaoConfiavel: return "certificado do servidor não confiável";
    case erroHttp::certificadosIlegiveis: return "não foi possível ler os certificados confiáveis";
    case erroHttp::caExtraIlegivel: return "certificados extras ilegíveis";
    case erroHttp::falhaTls: return "falha na conexão segura (TLS)";
    case erroHttp::conexaoInterrompida: return "conexão interrompida";
    case erroHttp::esquemaNaoPermitido: return "esquema de endereço não permitido";
    case erroHttp::enderecoInvalido: return "endereço inválido";
    case erroHttp::redirecionamentosDemais: return "redirecionamentos demais";
    case erroHttp::redirecionamentoSemDestino: return "redirecionamento sem destino válido";
    case erroHttp::redirecionamentoRecusado: return "redirecionamento recusado";
    case erroHttp::compactadoInvalido: return "conteúdo compactado inválido";
    case erroHttp::falhaHttp2: return "falha no protocolo HTTP/2";
    case erroHttp::respostaInvalida: return "resposta inválida do servidor";
    case erroHttp::falhaProxy: return "falha no proxy";
    case erroHttp::proxyNaoSuportado: return "o proxy do ambiente não é suportado no Windows; use um proxy http://";
    case erroHttp::proxyInvalido: return "proxy inválido no ambiente";
    case erroHttp::memoriaInsuficiente: return "memória insuficiente";
    case erroHttp::requisicaoInterrompida: return "requisição interrompida";
    case erroHttp::falhaResposta: return "falha ao tratar a resposta";
    case erroHttp::falhaRede: return "falha na rede";
  }
  // Reached only by a value that matches no enumerator; it gets the same text as falhaRede.
  return "falha na rede";
}

}  // namespace

std::string textoErroHttp(erroHttp tipo) { return std::string(tabela(tipo)); }

// The detail normally follows the fixed text after a colon, as in "esquema de endereço não
// permitido: ftp"; the two proxy kinds below word it differently.
std::string textoErroHttp(erroHttp tipo, std::string_view detalhe) {
  if (tipo == erroHttp::proxyRecusou) return std::string(tabela(tipo)) + " (HTTP " + std::string(detalhe) + ")";
  // WinHTTP speaks only to HTTP proxies; the player is told which kind the environment named, every
  // SOCKS form as one ("socks5://" is kept as "socks5h://"). Only a well-formed scheme is named: the
  // text before "://" might be anything the variable holds.
  if (tipo == erroHttp::proxyNaoSuportado) {
    // Anything that is not shaped like a scheme is left out, and the general text is returned
    // without the detail.
    if (!ehEsquema(detalhe)) return std::string(tabela(tipo));
    const std::string tipoProxy = detalhe.starts_with("socks") ? "SOCKS" : std::string(detalhe) + "://";
    return "o proxy " + tipoProxy + " do ambiente não é suportado no Windows; use um proxy http://";
  }
  return std::string(tabela(tipo)) + ": " + std::string(detalhe);
}

// The comparison is exact, so the scheme must arrive in lower case: "HTTPS" is refused. On success
// the value tells whether the connection uses TLS.
resultado<bool> esquemaHttp(std::string_view esquema) {
  if (esquema != "http" && esquema != "https") return falha(erroHttp::esquemaNaoPermitido, esquema);
  return esquema == "https";
}

// The ranges are spelled out in ASCII, so the locale has no influence and a negative char fails
// them.
bool ehEsquema(std::string_view e) {
  if (e.empty()) return false;
  for (char c : e)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
      return false;
  return true;
}

// Rebuilds the path from its segments: "/a/b/../c/./d" gives "/a/c/d". Empty segments are dropped
// too, so "/a//b" gives "/a/b". The segments are views into the argument; only the result owns its
// text.
std::string semPontos(std::string_view caminho) {
  std::vector<std::string_view> partes;
  // Taken from the input because splitting loses it: "/a/b/.." must end as "/a/", not "/a".
  const bool barraFinal = caminho.ends_with("/") || caminho.ends_with("/.") || caminho.ends_with("/..");
  std::size_t i = 0;
  while (i <= caminho.size()) {
    auto fim = caminho.find('/', i);
    if (fim == std::string_view::npos) fim = caminho.size();
    auto p = caminho.substr(i, fim - i);
    if (p == "..") {
      // A ".." with nothing left to remove is ignored, so "/../x" stays under the root as "/x".
      if (!partes.empty()) partes.pop_back();
    } else if (p != "." && !p.empty()) {
      partes.push_back(p);
    }
    i = fim + 1;
  }
  std::string r;
  for (auto p : partes) {
    r += '/';
    r += p;
  }
  // Segments are never empty, so r cannot already end in a slash and none is doubled.
  if (r.empty() || barraFinal) r += '/';
  return r;
}

std::string resolverLocal(std::string_view base, std::string_view local) {
  local = aparar(local);
  const auto sep = local.find("://");
  const auto primeiro = local.find_first_of("/?#");
  if (sep != std::string_view::npos && (primeiro == std::string_view::npos || sep < primeiro) &&
      ehEsquema(local.substr(0, sep)))
    return std::string(local);
  // "scheme:..." without "//" (such as "file:x"): a scheme all the same.
  if (const auto dois = local.find(':');
      dois != std::string_view::npos && (primeiro == std::string_view::npos || dois < primeiro) &&
      ehEsquema(local.substr(0, dois)))
    return std::string(local);
  const auto fimEsquema = base.find("://");
  const auto fimOrigem = base.find('/', fimEsquema + 3);
  const std::string_view origem = base.substr(0, fimOrigem);
  // A prepared address always has a path ("/" at least).
  const std::string_view caminhoEQuery = fimOrigem == std::string_view::npos ? "/" : base.substr(fimOrigem);
  if (local.starts_with("//")) return std::string(base.substr(0, fimEsquema + 1)) + std::string(local);
  const std::string_view caminhoBase = caminhoEQuery.substr(0, caminhoEQuery.find('?'));
  if (local.empty()) return std::string(base);
  if (local.starts_with('?')) return std::string(origem) + std::string(caminhoBase) + std::string(local);
  if (local.starts_with('#')) return std::string(base) + std::string(local);
  // The query and fragment are set aside so that dots and slashes inside them are not normalised.
  const auto fimCaminho = local.find_first_of("?#");
  const std::string_view caminho = local.substr(0, fimCaminho);
  const std::string_view cauda = fimCaminho == std::string_view::npos ? std::string_view() : local.substr(fimCaminho);
  std::string junto;
  if (caminho.starts_with('/')) junto = std::string(caminho);
  else junto = std::string(caminhoBase.substr(0, caminhoBase.rfind('/') + 1)) + std::string(caminho);
  return std::string(origem) + semPontos(junto) + std::string(cauda);
}

// Empty when going from HTTPS to plain HTTP, so the address of a secure page is not sent in the
// clear.
std::string refererPara(const enderecoHttp& de, bool paraHttps) {
  return de.https && !paraHttps ? std::string() : de.url;
}

// Other 3xx codes, such as 304, carry no redirect to follow and give false.
bool ehRedirecao(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool ehLoopback(std::string_view host) {
  const std::string h = minusculasAscii(host);
  // The dot in ".localhost" keeps "meulocalhost" from matching. The IPv6 form is compared without
  // brackets.
  return h == "localhost" || h.ends_with(".localhost") || h == "::1" || h.starts_with("127.");
}

}  // namespace brasaforte
