// The error box: the one way to tell the player of a failure when no page exists yet.
#pragma once

#include <string_view>

namespace brasaforte {

// Shows `texto` (line breaks kept) in a modal error box titled "Brasaforte" with one OK button and
// returns when it is dismissed. With no display at all, writes the text to standard error instead.
void caixaErro(std::string_view texto);

}  // namespace brasaforte
