// The one error vocabulary of the launcher: a value or a Portuguese error text.
#pragma once

#include <expected>
#include <string>

namespace brasaforte {

template <class T = void>
using resultado = std::expected<T, std::string>;

// `return falha("texto");` from any function returning a `resultado`.
inline std::unexpected<std::string> falha(std::string texto) { return std::unexpected(std::move(texto)); }

}  // namespace brasaforte
