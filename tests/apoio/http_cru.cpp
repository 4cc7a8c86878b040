// Raw HTTP helpers (http_cru.hpp): what does not depend on the platform's sockets.
#include "http_cru.hpp"

#include <cctype>
#include <sstream>

namespace brasaforte::teste {

// Builds requests, parses responses and runs the two waits of conexaoTeste. Each wait fixes one
// deadline and calls ler until its condition holds; ler adds to recebido_, which esperarResposta
// parses afresh from the start after each read. Header names are stored in lower case, so look
// them up that way.
std::string respostaHttp::valor(const std::string& nome) const {
  const auto it = cabecalhos.find(nome);
  return it == cabecalhos.end() ? "" : it->second;
}

std::optional<respostaHttp> lerResposta(std::string_view bruto) {
  const auto fimCabecalhos = bruto.find("\r\n\r\n");
  if (fimCabecalhos == std::string_view::npos) return std::nullopt;
  respostaHttp r;
  std::istringstream linhas{std::string(bruto.substr(0, fimCabecalhos))};
  std::string linha;
  std::getline(linhas, linha);
  // "HTTP/1.1 200" is 12 characters, with the status at positions 9 to 11; anything shorter has no
  // full code.
  if (linha.rfind("HTTP/1.", 0) != 0 || linha.size() < 12) return std::nullopt;
  r.status = std::stoi(linha.substr(9, 3));
  while (std::getline(linhas, linha)) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    const auto dois = linha.find(':');
    if (dois == std::string::npos) continue;
    std::string nome = linha.substr(0, dois);
    for (auto& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string valor = linha.substr(dois + 1);
    // For a blank value the search gives npos, and the erase leaves "".
    valor.erase(0, valor.find_first_not_of(" \t"));
    r.cabecalhos.emplace(std::move(nome), std::move(valor));
  }
  r.corpo = bruto.substr(fimCabecalhos + 4);
  return r;
}

bool conexaoTeste::esperarFim(std::chrono::milliseconds espera) {
  const auto limite = std::chrono::steady_clock::now() + espera;
  while (!fim_ && ler(limite)) {
  }
  // ler returns false for a timeout as well as for the end, so fim_ tells them apart.
  return fim_;
}

std::optional<respostaHttp> conexaoTeste::esperarResposta(std::chrono::milliseconds espera) {
  const auto limite = std::chrono::steady_clock::now() + espera;
  // Parsing comes before the first read, because earlier calls may already have brought the whole
  // response.
  do {
    if (auto r = lerResposta(recebido_)) {
      const std::string n = r->valor("content-length");
      if (!n.empty() && r->corpo.size() >= std::stoul(n)) {
        // Only this copy is cut. recebido_ keeps its bytes, so another call returns the same first
        // response.
        r->corpo.resize(std::stoul(n));
        return r;
      }
    }
  } while (ler(limite));
  return std::nullopt;
}

std::string pedido(std::string_view metodo, std::string_view alvo, const char* host, std::string_view extras) {
  std::string p = std::string(metodo) + " " + std::string(alvo) + " HTTP/1.1\r\n";
  if (host) p += "Host: " + std::string(host) + "\r\n";
  p += "Connection: close\r\n";
  // Each extra header must bring its own "\r\n"; the blank line that ends the headers is added
  // after them.
  p += extras;
  p += "\r\n";
  return p;
}

}  // namespace brasaforte::teste
