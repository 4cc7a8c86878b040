// Events from the host to the launcher page, from any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "app.hpp"

namespace brasaforte {

// The script that calls `window.<nome>` with the texts as JSON strings, when the page defines it:
// "window.<nome> && window.<nome>(<arg>,<arg>)".
std::string scriptEvento(std::string_view nome, std::initializer_list<std::string_view> textos);

// Queues scriptEvento for the launcher window's thread; nothing happens when the page has no such
// function, or in game mode (no launcher window). With app::eventos set, hands it there instead.
void emit(const app& a, std::string_view nome, std::initializer_list<std::string_view> textos);

}  // namespace brasaforte
