# Writes a C++ file that holds files as byte arrays, for the page files and the window icon compiled
# into the executable (the same on every platform). Run at build time:
#   cmake -DSAIDA=<arquivo.cpp> "-DENTRADAS=<nome>=<caminho>;..." -P cmake/embutir.cmake
# Each <nome> ("ui/index.html", "icone.png") becomes one row of brasaforte::embutidos (arquivos_ui.hpp).
set(corpo "// Generated at build time by cmake/embutir.cmake; do not edit.\n#include \"arquivos_ui.hpp\"\n\nnamespace brasaforte {\n\nnamespace {\n")
set(linhas "")
set(i 0)
foreach(entrada IN LISTS ENTRADAS)
  string(FIND "${entrada}" "=" igual)
  string(SUBSTRING "${entrada}" 0 ${igual} nome)
  math(EXPR depois "${igual} + 1")
  string(SUBSTRING "${entrada}" ${depois} -1 caminho)
  file(READ "${caminho}" hex HEX)
  string(LENGTH "${hex}" digitos)
  math(EXPR tamanho "${digitos} / 2")
  # A terminating zero keeps an empty file a valid array; it is not counted in the size.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND corpo "const unsigned char dados${i}[] = {\n${bytes}0};\n")
  string(APPEND linhas "    {\"${nome}\", std::string_view(reinterpret_cast<const char*>(dados${i}), ${tamanho})},\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND corpo "\n}  // namespace\n\nstd::span<const arquivoEmbutido> embutidos() {\n  static const arquivoEmbutido tabela[] = {\n${linhas}  };\n  return tabela;\n}\n\n}  // namespace brasaforte\n")
file(WRITE "${SAIDA}.tmp" "${corpo}")
file(COPY_FILE "${SAIDA}.tmp" "${SAIDA}" ONLY_IF_DIFFERENT)
file(REMOVE "${SAIDA}.tmp")
