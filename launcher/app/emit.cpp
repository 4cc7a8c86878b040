// emit: encodes the event's arguments and hands the script to the window's dispatch queue.
#include "emit.hpp"

#include <vector>

#include "janela.hpp"
#include "json_escrita.hpp"

namespace brasaforte {

std::string scriptEvento(std::string_view nome, std::initializer_list<std::string_view> textos) {
  std::vector<std::string> argumentos;
  argumentos.reserve(textos.size());
  for (auto t : textos) argumentos.push_back(jsonTexto(t));
  std::string n(nome);
  return "window." + n + " && window." + n + "(" + jsonArgumentos(argumentos) + ")";
}

void emit(const app& a, std::string_view nome, std::initializer_list<std::string_view> textos) {
  if (a.eventos) return a.eventos(scriptEvento(nome, textos));
  if (a.w == nullptr) return;
  a.w->despachar([w = a.w, script = scriptEvento(nome, textos)] { w->avaliar(script); });
}

}  // namespace brasaforte
