// A fresh folder for one test, removed with everything in it when its owner goes; used by every suite on
// both platforms. Touches only the folder it made.
#pragma once

#include <filesystem>
#include <string_view>

namespace brasaforte::teste {

// Linux: "<prefixo>-XXXXXX" by mkdtemp (0700) under the temporary folder. Windows: "<prefixo>-<pid>-<n>"
// under GetTempPathW, where the default prefix holds a non-ASCII letter, as many players' profile
// folders do, so every Windows suite runs its file work under such a path. Removal first gives back the
// owner's permissions a test may have taken away (a read-only folder). A folder that cannot be made
// ends the test program: nothing of a test could run without it.
class pastaTemporaria {
 public:
  explicit pastaTemporaria(std::string_view prefixo = prefixoPadrao);
  ~pastaTemporaria();
  pastaTemporaria(const pastaTemporaria&) = delete;
  pastaTemporaria& operator=(const pastaTemporaria&) = delete;

  const std::filesystem::path& caminho() const { return caminho_; }
  std::filesystem::path operator/(const std::filesystem::path& nome) const { return caminho_ / nome; }

#ifdef _WIN32
  static constexpr std::string_view prefixoPadrao = "Jo\u00e3o";
#else
  static constexpr std::string_view prefixoPadrao = "brasaforte";
#endif

 private:
  std::filesystem::path caminho_;
};

}  // namespace brasaforte::teste
