// Version comparison and the guard on the update URL.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace brasaforte {

// True when version text `a` is greater than `b` (first four dot-separated numbers).
bool versaoMaior(std::string_view a, std::string_view b);

// The four numbers versaoMaior compares `v` by, joined with "." ("1.0.2-beta" gives "1.0.0.0").
std::string versaoLida(std::string_view v);

// True when `url` parses, is https, and `hostOk` accepts its lower-cased host. A URL whose host other
// parsers could read differently (a backslash, "%" or a second "@" before the path, white space, control
// bytes or bytes beyond ASCII anywhere, a scheme not followed by "//") is refused.
bool urlAtualizacaoOk(std::string_view url, const std::function<bool(std::string_view)>& hostOk);

// True for dominioOficial and "www." + dominioOficial.
bool hostOficial(std::string_view host);

}  // namespace brasaforte
