// Typed bound operations: decode the page's JSON argument array into the parameters of a function and
// turn its result into a reply. Platform-free; header only (nlohmann/json).
//
//   w->vincular("arAbrir", tipada(std::function([&](std::string url) { abrir(url); })));
//   w->vincular("arJogar", tipada(std::function([&] { return a.jogar(); }), jsonTexto), "jogar");
//
// A wrong argument count or an argument of the wrong type rejects the call with the decoding failure's
// text; the function is then not called.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "janela.hpp"
#include "resultado.hpp"

namespace brasaforte {

namespace detalhe {

template <class... Args>
resultado<std::tuple<std::decay_t<Args>...>> decodificar(std::string_view json) {
  try {
    const auto lista = nlohmann::json::parse(json);
    if (!lista.is_array()) return falha("os argumentos não formam uma lista");
    if (lista.size() != sizeof...(Args))
      return falha("esperado(s) " + std::to_string(sizeof...(Args)) + " argumento(s), recebido(s) " +
                   std::to_string(lista.size()));
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return std::tuple<std::decay_t<Args>...>{lista[I].template get<std::decay_t<Args>>()...};
    }(std::index_sequence_for<Args...>{});
  } catch (const std::exception& e) {
    return falha(e.what());
  }
}

// Decodes, calls, and lets `responder` turn the result into a reply; an exception of the function
// becomes a rejection with its text (nothing is thrown into the bridge).
template <class R, class... Args, class Responder>
operacao tipada(std::function<R(Args...)> f, Responder responder) {
  return [f = std::move(f), responder = std::move(responder)](std::string_view json) -> resposta {
    auto args = decodificar<Args...>(json);
    if (!args) return resposta::erro(args.error());
    try {
      if constexpr (std::is_void_v<R>) {
        std::apply(f, std::move(*args));
        return resposta::nada();
      } else {
        return responder(std::apply(f, std::move(*args)));
      }
    } catch (const std::exception& e) {
      return resposta::erro(e.what());
    }
  };
}

}  // namespace detalhe

// Returns nothing: the page's promise resolves with null.
template <class... Args>
operacao tipada(std::function<void(Args...)> f) {
  return detalhe::tipada(std::move(f), [] {});
}

// Returns its own reply (value as JSON text, error, or nothing).
template <class... Args>
operacao tipada(std::function<resposta(Args...)> f) {
  return detalhe::tipada(std::move(f), [](resposta r) { return r; });
}

// Returns a value that `codificar` turns into JSON text (e.g. jsonTexto, jsonMapa, jsonNoticias).
template <class R, class... Args, class Codificar>
operacao tipada(std::function<R(Args...)> f, Codificar codificar) {
  return detalhe::tipada(std::move(f), [codificar = std::move(codificar)](const R& valor) {
    return resposta::valor(std::string(codificar(valor)));
  });
}

}  // namespace brasaforte
