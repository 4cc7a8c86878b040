// The command line on Linux (argumentos.hpp): the kernel hands over argv already split.
#include "argumentos.hpp"

namespace brasaforte {

std::vector<std::string> argumentosDoProcesso(int argc, char** argv) {
  std::vector<std::string> a;
  for (int i = 1; i < argc; ++i) a.emplace_back(argv[i]);
  return a;
}

}  // namespace brasaforte
