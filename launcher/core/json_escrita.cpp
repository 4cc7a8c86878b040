// The compact, HTML-safe JSON writer of the bridge.
#include "json_escrita.hpp"

#include "texto.hpp"

namespace brasaforte {

namespace {

// Appends to `saida` without clearing it, so the functions below can build a whole document in one
// buffer. They pass every text value through here, which is what keeps the output escaped.
void escreverTexto(std::string& saida, std::string_view texto) {
  static constexpr char hex[] = "0123456789abcdef";
  saida.push_back('"');
  std::size_t i = 0;
  while (i < texto.size()) {
    const auto b = static_cast<unsigned char>(texto[i]);
    if (b >= 0x80) {
      // Bytes from 0x80 up are taken a whole character at a time, since U+2028 and U+2029 can only
      // be recognised once decoded.
      const caractere c = primeiroCaractere(texto.substr(i));
      if (!c.valido) {
        saida.append("\\ufffd");
      } else if (c.codigo == 0x2028) {
        saida.append("\\u2028");
      } else if (c.codigo == 0x2029) {
        saida.append("\\u2029");
      } else {
        saida.append(texto.substr(i, c.tamanho));
      }
      // Skips what was decoded, also after an invalid byte; a size of 0 here would loop forever.
      i += c.tamanho;
      continue;
    }
    switch (b) {
      case '"': saida.append("\\\""); break;
      case '\\': saida.append("\\\\"); break;
      case '\n': saida.append("\\n"); break;
      case '\r': saida.append("\\r"); break;
      case '\t': saida.append("\\t"); break;
      case '<': saida.append("\\u003c"); break;
      case '>': saida.append("\\u003e"); break;
      case '&': saida.append("\\u0026"); break;
      default:
        if (b < 0x20) {
          saida.append("\\u00");
          saida.push_back(hex[b >> 4]);
          saida.push_back(hex[b & 0x0F]);
        } else {
          saida.push_back(static_cast<char>(b));
        }
    }
    ++i;
  }
  saida.push_back('"');
}

// An absent list becomes null, while a present but empty one becomes [].
void escreverTextos(std::string& saida, const std::optional<std::vector<std::string>>& lista) {
  if (!lista) {
    saida.append(jsonNulo);
    return;
  }
  saida.push_back('[');
  for (std::size_t i = 0; i < lista->size(); ++i) {
    if (i > 0) saida.push_back(',');
    escreverTexto(saida, (*lista)[i]);
  }
  saida.push_back(']');
}

void escreverNoticia(std::string& saida, const noticia& n) {
  saida.append("{\"data\":");
  escreverTexto(saida, n.Data);
  saida.append(",\"titulo\":");
  escreverTexto(saida, n.Titulo);
  saida.append(",\"resumo\":");
  escreverTexto(saida, n.Resumo);
  saida.append(",\"tags\":");
  escreverTextos(saida, n.Tags);
  saida.push_back('}');
}

}  // namespace

std::string jsonTexto(std::string_view texto) {
  std::string saida;
  // Room for the two quotes; the string still grows when escapes lengthen the text.
  saida.reserve(texto.size() + 2);
  escreverTexto(saida, texto);
  return saida;
}

std::string jsonMapa(const std::map<std::string, std::string>& mapa) {
  std::string saida = "{";
  for (const auto& [chave, valor] : mapa) {
    // Only the opening brace makes the size 1, so this marks the first entry; even an empty key
    // and value add `"":""`, so later entries get their comma.
    if (saida.size() > 1) saida.push_back(',');
    escreverTexto(saida, chave);
    saida.push_back(':');
    escreverTexto(saida, valor);
  }
  saida.push_back('}');
  return saida;
}

std::string jsonTextos(const std::optional<std::vector<std::string>>& lista) {
  std::string saida;
  escreverTextos(saida, lista);
  return saida;
}

std::string jsonNoticia(const noticia& n) {
  std::string saida;
  escreverNoticia(saida, n);
  return saida;
}

std::string jsonNoticias(const listaNoticias& lista) {
  if (!lista) return std::string(jsonNulo);
  std::string saida = "[";
  for (std::size_t i = 0; i < lista->size(); ++i) {
    if (i > 0) saida.push_back(',');
    escreverNoticia(saida, (*lista)[i]);
  }
  saida.push_back(']');
  return saida;
}

// Nothing is quoted or escaped here: each value must already come from a writer such as jsonTexto,
// or its raw text would become part of the script. An empty vector gives an empty string, a call
// without arguments.
std::string jsonArgumentos(const std::vector<std::string>& valores) {
  std::string saida;
  for (std::size_t i = 0; i < valores.size(); ++i) {
    if (i > 0) saida.push_back(',');
    saida.append(valores[i]);
  }
  return saida;
}

}  // namespace brasaforte
