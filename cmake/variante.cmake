# A build variant: the two settings that differ between the product, test and demo executables of one
# build (the launcher's version and the extra trusted PEM bundle). Each executable links exactly one.
#   brasaforte_variante(<nome> VERSAO <texto> CA_EXTRA <caminho ou vazio> [CA_DO_AMBIENTE])
# makes the object library brasaforte_variante_<nome> (alias brasaforte::variante_<nome>).
# CA_DO_AMBIENTE (test variants only): BRASAFORTE_TESTE_CA_EXTRA, when set, names the bundle instead, so
# that a test running the program as another user can hand it a copy that user can read.
function(brasaforte_variante nome)
  cmake_parse_arguments(V "CA_DO_AMBIENTE" "VERSAO;CA_EXTRA" "" ${ARGN})
  add_library(brasaforte_variante_${nome} OBJECT ${PROJECT_SOURCE_DIR}/launcher/core/variante/variante.cpp)
  add_library(brasaforte::variante_${nome} ALIAS brasaforte_variante_${nome})
  target_link_libraries(brasaforte_variante_${nome} PRIVATE brasaforte::core)
  target_compile_definitions(brasaforte_variante_${nome} PRIVATE
    "BRASAFORTE_VERSAO=\"${V_VERSAO}\"" "BRASAFORTE_CA_EXTRA=\"${V_CA_EXTRA}\"")
  if(V_CA_DO_AMBIENTE)
    target_compile_definitions(brasaforte_variante_${nome} PRIVATE BRASAFORTE_CA_DO_AMBIENTE)
  endif()
endfunction()
