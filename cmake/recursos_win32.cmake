# The resources of a Windows executable: icon group 1 (every size of resources/icones, 256×256 first,
# each stored as PNG) and the version block of one version.
#   brasaforte_recursos(<alvo> <versao>)   e.g. brasaforte_recursos(brasaforte 1.0.1)
find_program(BRASAFORTE_PERL perl REQUIRED)
set(pasta_icones ${PROJECT_SOURCE_DIR}/resources/icones)
set(pngs_icone "")
foreach(lado 256 128 64 48 32 16)
  list(APPEND pngs_icone ${pasta_icones}/${lado}x${lado}/brasaforte.png)
endforeach()
set(BRASAFORTE_ICO ${CMAKE_BINARY_DIR}/brasaforte.ico)
add_custom_command(
  OUTPUT ${BRASAFORTE_ICO}
  COMMAND ${BRASAFORTE_PERL} ${PROJECT_SOURCE_DIR}/resources/icone-ico ${BRASAFORTE_ICO} ${pngs_icone}
  DEPENDS ${pngs_icone} ${PROJECT_SOURCE_DIR}/resources/icone-ico
  COMMENT "Windows icon from resources/icones"
  VERBATIM)
add_custom_target(icone_windows DEPENDS ${BRASAFORTE_ICO})

function(brasaforte_recursos alvo versao)
  # "1.0.1" → 1,0,1,0: four numbers, missing ones 0.
  string(REPLACE "." ";" partes "${versao}")
  list(LENGTH partes n)
  while(n LESS 4)
    list(APPEND partes 0)
    math(EXPR n "${n} + 1")
  endwhile()
  list(SUBLIST partes 0 4 partes)
  list(JOIN partes "," VERSAO_NUMEROS)
  set(VERSAO "${versao}")
  set(ARQUIVO_ICO ${BRASAFORTE_ICO})
  set(rc ${CMAKE_BINARY_DIR}/recursos/${alvo}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/brasaforte.rc.in ${rc} @ONLY)
  target_sources(${alvo} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${BRASAFORTE_ICO})
  add_dependencies(${alvo} icone_windows)
endfunction()
