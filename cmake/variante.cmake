# A build variant: the settings that differ between the product, test and demo executables of one build
# (the launcher's version, the extra trusted PEM bundle, the release signing key). Each executable links
# exactly one.
#   brasaforte_variante(<nome> VERSAO <texto> CA_EXTRA <caminho ou vazio> [CA_DO_AMBIENTE]
#                       [CHAVE <130 hex digits> | CHAVE_GERADA <file made by the build>])
# makes the object library brasaforte_variante_<nome> (alias brasaforte::variante_<nome>).
# CA_DO_AMBIENTE (test variants only): BRASAFORTE_TESTE_CA_EXTRA, when set, names the bundle instead, so
# that a test running the program as another user can hand it a copy that user can read.
function(brasaforte_variante nome)
  cmake_parse_arguments(V "CA_DO_AMBIENTE" "VERSAO;CA_EXTRA;CHAVE;CHAVE_GERADA" "" ${ARGN})
  add_library(brasaforte_variante_${nome} OBJECT ${PROJECT_SOURCE_DIR}/launcher/core/variante/variante.cpp)
  if(V_CHAVE_GERADA)
    # Listed as a source so that the key is made before the variant compiles.
    target_sources(brasaforte_variante_${nome} PRIVATE ${V_CHAVE_GERADA})
    set_source_files_properties(${V_CHAVE_GERADA} PROPERTIES GENERATED TRUE HEADER_FILE_ONLY TRUE)
    target_compile_definitions(brasaforte_variante_${nome} PRIVATE "BRASAFORTE_CHAVE_GERADA=\"${V_CHAVE_GERADA}\"")
  endif()
  add_library(brasaforte::variante_${nome} ALIAS brasaforte_variante_${nome})
  target_link_libraries(brasaforte_variante_${nome} PRIVATE brasaforte::core)
  target_compile_definitions(brasaforte_variante_${nome} PRIVATE
    "BRASAFORTE_VERSAO=\"${V_VERSAO}\"" "BRASAFORTE_CA_EXTRA=\"${V_CA_EXTRA}\"" "BRASAFORTE_CHAVE_ATUALIZACAO=\"${V_CHAVE}\"")
  if(V_CA_DO_AMBIENTE)
    target_compile_definitions(brasaforte_variante_${nome} PRIVATE BRASAFORTE_CA_DO_AMBIENTE)
  endif()
endfunction()
