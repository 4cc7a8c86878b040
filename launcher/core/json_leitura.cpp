// decodificarJSON: the three remote documents read from JSON bytes into their records.
//
// The decoding rules:
//   - one JSON value is read; bytes after it are not looked at; leading white space is skipped;
//   - each invalid UTF-8 byte is taken as U+FFFD, and a \u escape of a lone surrogate as U+FFFD;
//   - a key matches a field exactly, otherwise ignoring letter case (ASCII, and "ſ" U+017F as "s");
//     the later of two keys for one field wins; other keys are skipped whatever their value holds;
//   - null for a text leaves it as it was (empty in a fresh record); null for "tags" or for the news
//     list makes the list absent; a null news item is an empty item; a null tag is "";
//   - a value of a wrong type fails the whole document, but only once the value is known to be
//     syntactically complete (so a syntax error is reported in its place);
//   - nesting deeper than 10000 levels fails;
//   - a byte-order mark at the start is invalid JSON.
//
// Error texts:
//   "JSON vazio"                    nothing but white space
//   "JSON truncado"                 the value is cut off by the end of the bytes
//   "JSON inválido no byte N"       a syntax error; N counts from 1 in the bytes as received
//   "JSON aninhado demais"          more than 10000 nested arrays or objects
//   "tipo errado no documento"      the document is neither the expected container nor null
//   "tipo errado em item da lista"  a news item is neither an object nor null
//   "tipo errado em \"campo\""      a field, or a tag inside "tags", of the wrong type
//
// The record is written only when the whole document decodes.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "documentos.hpp"
#include "texto.hpp"

namespace brasaforte {

namespace {

constexpr std::size_t maxProfundidade = 10000;

// ---- Sanitising --------------------------------------------------------------------------------
// nlohmann/json refuses three things that the decoder must accept: invalid UTF-8, \u escapes of lone
// surrogates, and numbers beyond the range of a double (even in a skipped key). Each is rewritten
// before parsing: an invalid byte as EF BF BD, a lone surrogate escape as \ufffd (same length), an
// overflowing number as "0" padded with spaces (same length, and still a number where a number is a
// wrong type). The copy is made only when one of them occurs.

bool hex4(std::string_view s, std::size_t i, unsigned& v) {
  if (i + 4 > s.size()) return false;
  v = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const char c = s[k];
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    v = v * 16 + d;
  }
  return true;
}

// Length of a number in JSON's grammar at the start of `s`, or 0.
std::size_t numeroJson(std::string_view s) {
  std::size_t i = 0;
  auto digitos = [&]() {
    const std::size_t inicio = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - inicio;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (digitos() == 0) {
    return 0;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digitos() == 0) return 0;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digitos() == 0) return 0;
  }
  return i;
}

// Whether a number in JSON's grammar lies beyond the range of a double (which the parser refuses).
bool estouraDouble(std::string_view n) {
  // Without an exponent, fewer than 309 digits always fit (DBL_MAX is about 1.8e308).
  if (n.size() < 309 && n.find_first_of("eE") == std::string_view::npos) return false;
  double d;
  const auto r = std::from_chars(n.data(), n.data() + n.size(), d);
  if (r.ec != std::errc::result_out_of_range) return false;
  // Out of range is also reported for underflow, which the parser accepts (as 0): tell them apart by
  // the decimal exponent of the first significant digit.
  const auto e = n.find_first_of("eE");
  std::string_view mantissa = n.substr(0, e);
  if (!mantissa.empty() && mantissa.front() == '-') mantissa.remove_prefix(1);
  std::int64_t expoente = 0;
  if (e != std::string_view::npos) {
    // Saturated: a huge exponent only needs its sign and size.
    std::string_view x = n.substr(e + 1);
    const bool neg = !x.empty() && x.front() == '-';
    if (!x.empty() && (x.front() == '+' || x.front() == '-')) x.remove_prefix(1);
    for (const char c : x) expoente = std::min<std::int64_t>(expoente * 10 + (c - '0'), 1'000'000'000);
    if (neg) expoente = -expoente;
  }
  // Only two regimes are out of range (above about 1e308, below about 1e-308), so the sign of that
  // exponent decides.
  const auto ponto = mantissa.find('.');
  const std::string_view inteira = mantissa.substr(0, ponto);
  if (inteira != "0") return static_cast<std::int64_t>(inteira.size()) - 1 + expoente > 0;
  const std::string_view fracao = ponto == std::string_view::npos ? std::string_view() : mantissa.substr(ponto + 1);
  const auto zeros = static_cast<std::int64_t>(std::min(fracao.find_first_not_of('0'), fracao.size()));
  return expoente - zeros - 1 > 0;
}

struct saneado {
  std::string texto;                 // used only when `copiado`
  bool copiado = false;
  std::vector<std::size_t> trocas;   // positions in `texto` where a 1-byte invalid byte became 3 bytes
};

void sanear(std::string_view in, saneado& s) {
  std::size_t feito = 0;  // bytes of `in` already carried into s.texto
  auto trocar = [&](std::size_t de, std::size_t ate, std::string_view por) {
    if (!s.copiado) {
      s.copiado = true;
      s.texto.reserve(in.size() + in.size() / 8 + 16);
    }
    s.texto.append(in.substr(feito, de - feito));
    s.texto.append(por);
    feito = ate;
  };
  bool emTexto = false;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c >= 0x80) {
      const caractere u = primeiroCaractere(in.substr(i));
      if (!u.valido) {
        trocar(i, i + 1, "\xEF\xBF\xBD");
        s.trocas.push_back(s.texto.size() - 3);
      }
      i += u.tamanho;
      continue;
    }
    if (emTexto) {
      if (c == '"') {
        emTexto = false;
      } else if (c == '\\' && i + 1 < in.size()) {
        unsigned v;
        if (in[i + 1] == 'u' && hex4(in, i + 2, v)) {
          if (v >= 0xD800 && v <= 0xDFFF) {
            unsigned baixo;
            if (v <= 0xDBFF && i + 12 <= in.size() && in[i + 6] == '\\' && in[i + 7] == 'u' &&
                hex4(in, i + 8, baixo) && baixo >= 0xDC00 && baixo <= 0xDFFF) {
              i += 12;
              continue;
            }
            trocar(i, i + 6, "\\ufffd");
          }
          i += 6;
          continue;
        }
        // Any other escape: skip the escaped byte unless it starts a multi-byte character, which
        // must still be checked (the escape is invalid anyway).
        if (static_cast<unsigned char>(in[i + 1]) < 0x80) ++i;
      }
      ++i;
      continue;
    }
    if (c == '"') {
      emTexto = true;
      ++i;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t fim = i;
      while (fim < in.size() && std::string_view("0123456789+-.eE").find(in[fim]) != std::string_view::npos) ++fim;
      const std::string_view n = in.substr(i, fim - i);
      if (numeroJson(n) == n.size() && estouraDouble(n)) {
        std::string zero(n.size(), ' ');
        zero[0] = '0';
        trocar(i, fim, zero);
      }
      i = fim;
      continue;
    }
    ++i;
  }
  if (s.copiado) s.texto.append(in.substr(feito));
}

// Position `p` (from 1) in the sanitised text, as a position in the bytes received. A position inside a
// replacement is the invalid byte's own.
std::size_t posicaoOriginal(const saneado& s, std::size_t p) {
  if (p == 0) return 0;
  const std::size_t q = p - 1;
  const auto k = static_cast<std::size_t>(std::upper_bound(s.trocas.begin(), s.trocas.end(), q) - s.trocas.begin());
  if (k > 0 && q < s.trocas[k - 1] + 3) return s.trocas[k - 1] - 2 * (k - 1) + 1;
  return q - 2 * k + 1;
}

// ---- Key matching ------------------------------------------------------------------------------

// `chave` equals `campo` (lower-case ASCII) ignoring letter case: ASCII, plus U+017F (C5 BF) as "s".
bool mesmaChave(std::string_view chave, std::string_view campo) {
  if (chave == campo) return true;
  std::size_t i = 0;
  for (const char f : campo) {
    if (i >= chave.size()) return false;
    char c = chave[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == f) {
      ++i;
    } else if (f == 's' && chave.substr(i, 2) == "\xC5\xBF") {
      i += 2;
    } else {
      return false;
    }
  }
  return i == chave.size();
}

// ---- The SAX handler ---------------------------------------------------------------------------

// A field of the open record: a text, or (for "tags") a list of texts.
struct campo {
  std::string_view chave;
  std::string* texto = nullptr;
  std::optional<std::vector<std::string>>* lista = nullptr;
};

enum class documento { noticias, registro };

// What the next value is.
enum class espera { raiz, item, chave, valorCampo, tag, descarte, fim };

// The typed containers open around the current position; the structure is at most three deep
// (news list, news item, tags). Anything inside a skipped value is only counted.
enum class quadro { lista, registro, tags };

class leitor final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // News document: into `lista`.
  explicit leitor(listaNoticias& lista) : tipo_(documento::noticias), lista_(&lista) {}
  // Record document: its fields.
  explicit leitor(std::span<const campo> campos) : tipo_(documento::registro), campos_(campos) {}

  bool null() override { return escalar(tipoValor::nulo, nullptr); }
  bool boolean(bool) override { return escalar(tipoValor::outro, nullptr); }
  bool number_integer(number_integer_t) override { return escalar(tipoValor::outro, nullptr); }
  bool number_unsigned(number_unsigned_t) override { return escalar(tipoValor::outro, nullptr); }
  bool number_float(number_float_t, const string_t&) override { return escalar(tipoValor::outro, nullptr); }
  bool binary(binary_t&) override { return escalar(tipoValor::outro, nullptr); }
  bool string(string_t& v) override { return escalar(tipoValor::texto, &v); }

  bool start_object(std::size_t) override { return abrir(false); }
  bool start_array(std::size_t) override { return abrir(true); }
  bool end_object() override { return fechar(); }
  bool end_array() override { return fechar(); }

  bool key(string_t& k) override {
    if (ignorando_ > 0) return true;
    espera_ = espera::descarte;
    for (const campo& c : campos_) {
      if (mesmaChave(k, c.chave)) {
        campo_ = &c;
        espera_ = espera::valorCampo;
        break;
      }
    }
    return true;
  }

  bool parse_error(std::size_t posicao, const std::string&, const nlohmann::detail::exception&) override {
    posicaoErro_ = posicao;
    return false;
  }

  std::size_t posicaoErro_ = 0;   // set by parse_error: 1-based position where the parser stopped
  bool aninhadoDemais_ = false;
  std::string erroTipo_;          // the first wrong type met

 private:
  enum class tipoValor { nulo, texto, outro };

  void tipoErrado(std::string texto) {
    if (erroTipo_.empty()) erroTipo_ = std::move(texto);
  }

  std::string nomeCampo() const { return "tipo errado em \"" + std::string(campo_->chave) + "\""; }

  // The expectation after a value inside the innermost typed container.
  void voltar() {
    if (pilha_.empty()) {
      espera_ = espera::fim;
      return;
    }
    switch (pilha_.back()) {
      case quadro::lista: espera_ = espera::item; break;
      case quadro::registro: espera_ = espera::chave; break;
      case quadro::tags: espera_ = espera::tag; break;
    }
  }

  void abrirRegistro(std::span<const campo> campos) {
    campos_ = campos;
    pilha_.push_back(quadro::registro);
    espera_ = espera::chave;
  }

  // The fields of the news item being filled.
  void camposDaNoticia(noticia& n) {
    camposNoticia_ = {campo{"data", &n.Data}, campo{"titulo", &n.Titulo}, campo{"resumo", &n.Resumo},
                      campo{"tags", nullptr, &n.Tags}};
  }

  bool escalar(tipoValor t, string_t* v) {
    if (ignorando_ > 0) return true;
    switch (espera_) {
      case espera::raiz:
        if (t != tipoValor::nulo) tipoErrado("tipo errado no documento");
        break;
      case espera::item:
        if (t == tipoValor::nulo) {
          lista_->value().emplace_back();
        } else {
          tipoErrado("tipo errado em item da lista");
        }
        break;
      case espera::valorCampo:
        if (campo_->texto != nullptr) {
          if (t == tipoValor::texto) {
            *campo_->texto = std::move(*v);
          } else if (t != tipoValor::nulo) {
            tipoErrado(nomeCampo());
          }
        } else if (t == tipoValor::nulo) {
          campo_->lista->reset();
        } else {
          tipoErrado(nomeCampo());
        }
        break;
      case espera::tag:
        if (t == tipoValor::texto) {
          campo_->lista->value().push_back(std::move(*v));
        } else if (t == tipoValor::nulo) {
          campo_->lista->value().emplace_back();
        } else {
          tipoErrado(nomeCampo());
        }
        return true;  // still inside "tags"
      case espera::chave:  // not reached: the parser gives a key first
      case espera::descarte:
      case espera::fim:
        break;
    }
    voltar();
    return true;
  }

  bool abrir(bool array) {
    if (++profundidade_ > maxProfundidade) {
      aninhadoDemais_ = true;
      return false;
    }
    if (ignorando_ > 0) {
      ++ignorando_;
      return true;
    }
    switch (espera_) {
      case espera::raiz:
        if (tipo_ == documento::noticias && array) {
          lista_->emplace();
          pilha_.push_back(quadro::lista);
          espera_ = espera::item;
          return true;
        }
        if (tipo_ == documento::registro && !array) {
          abrirRegistro(campos_);
          return true;
        }
        tipoErrado("tipo errado no documento");
        break;
      case espera::item:
        if (!array) {
          camposDaNoticia(lista_->value().emplace_back());
          abrirRegistro(camposNoticia_);
          return true;
        }
        tipoErrado("tipo errado em item da lista");
        break;
      case espera::valorCampo:
        if (array && campo_->lista != nullptr) {
          campo_->lista->emplace();
          pilha_.push_back(quadro::tags);
          espera_ = espera::tag;
          return true;
        }
        tipoErrado(nomeCampo());
        break;
      case espera::tag:
        tipoErrado(nomeCampo());
        break;
      case espera::chave:
      case espera::descarte:
      case espera::fim:
        break;
    }
    ignorando_ = 1;
    return true;
  }

  bool fechar() {
    --profundidade_;
    if (ignorando_ > 0) {
      if (--ignorando_ == 0) voltar();
      return true;
    }
    pilha_.pop_back();
    voltar();
    return true;
  }

  documento tipo_;
  listaNoticias* lista_ = nullptr;
  std::span<const campo> campos_;              // the fields of the open record
  std::array<campo, 4> camposNoticia_{};
  const campo* campo_ = nullptr;               // the field whose value comes next (or is being filled)
  std::vector<quadro> pilha_;
  espera espera_ = espera::raiz;
  std::size_t ignorando_ = 0;                  // open containers inside a skipped value
  std::size_t profundidade_ = 0;
};

resultado<void> analisar(std::string_view bytes, leitor& l) {
  // nlohmann/json skips a leading byte-order mark; as JSON it is an invalid character.
  if (bytes.starts_with("\xEF\xBB\xBF")) return falha("JSON inválido no byte 1");
  saneado s;
  sanear(bytes, s);
  const std::string_view texto = s.copiado ? std::string_view(s.texto) : bytes;
  bool ok;
  try {
    ok = nlohmann::json::sax_parse(texto.data(), texto.data() + texto.size(), &l,
                                   nlohmann::json::input_format_t::json, /*strict=*/false);
  } catch (const std::exception&) {
    return falha("JSON inválido");
  }
  if (l.aninhadoDemais_) return falha("JSON aninhado demais");
  if (!ok) {
    // The parser stops one past the last byte when it met the end of the bytes.
    if (l.posicaoErro_ > texto.size()) {
      if (texto.find_first_not_of(" \t\r\n") == std::string_view::npos) return falha("JSON vazio");
      return falha("JSON truncado");
    }
    return falha("JSON inválido no byte " + std::to_string(posicaoOriginal(s, l.posicaoErro_)));
  }
  if (!l.erroTipo_.empty()) return falha(l.erroTipo_);
  return {};
}

}  // namespace

resultado<void> decodificarJSON(std::string_view bytes, listaNoticias& alvo) {
  listaNoticias lista;
  leitor l(lista);
  if (auto r = analisar(bytes, l); !r) return r;
  alvo = std::move(lista);
  return {};
}

resultado<void> decodificarJSON(std::string_view bytes, configRemota& alvo) {
  configRemota c;
  const campo campos[] = {{"discord", &c.Discord}};
  leitor l(campos);
  if (auto r = analisar(bytes, l); !r) return r;
  alvo = std::move(c);
  return {};
}

resultado<void> decodificarJSON(std::string_view bytes, versaoInfo& alvo) {
  versaoInfo v;
  const campo campos[] = {{"versao", &v.Versao}, {"url", &v.URL}, {"sha256", &v.SHA256}, {"assinatura", &v.Assinatura}};
  leitor l(campos);
  if (auto r = analisar(bytes, l); !r) return r;
  alvo = std::move(v);
  return {};
}

}  // namespace brasaforte
