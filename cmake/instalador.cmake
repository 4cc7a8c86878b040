# The Windows installer of one launcher executable, made by makensis (Debian's nsis) from
# instalador/brasaforte.nsi:
#   brasaforte_instalador(<alvo> EXECUTAVEL <target> VERSAO <versão> SAIDA <file.exe> [ARQUIVO <file>]
#                         [DISCORD <link>])
# makes the target <alvo> (built by default) that writes SAIDA. ARQUIVO, when not empty, is the file it
# packs instead of the target's own output (a release packs its stripped, Authenticode-signed copy; the
# installer is made again whenever that file changes). DISCORD, when not empty, is the community
# link the installer writes into launcher.ini beside the executable (an https link on discord.gg or
# discord.com, as the launcher accepts; refused here when it is not one).
find_program(BRASAFORTE_MAKENSIS makensis)
if(NOT BRASAFORTE_MAKENSIS)
  message(FATAL_ERROR "falta makensis (pacote nsis; scripts/install-deps instala): ele gera o instalador do Windows")
endif()

function(brasaforte_instalador alvo)
  cmake_parse_arguments(I "" "EXECUTAVEL;ARQUIVO;VERSAO;SAIDA;DISCORD" "" ${ARGN})
  # "1.0.1" → 1.0.1.0: the version block wants four numbers.
  string(REPLACE "." ";" partes "${I_VERSAO}")
  list(LENGTH partes n)
  while(n LESS 4)
    list(APPEND partes 0)
    math(EXPR n "${n} + 1")
  endwhile()
  list(SUBLIST partes 0 4 partes)
  list(JOIN partes "." numeros)
  set(opcoes "")
  if(NOT "${I_DISCORD}" STREQUAL "")
    # The launcher's own rule, narrowed to what the script may quote safely (no quotes, no "$").
    if(NOT I_DISCORD MATCHES "^https://(www\\.)?discord\\.(gg|com)(:[0-9]+)?(/[A-Za-z0-9._~/?#&=%+-]*)?$")
      message(FATAL_ERROR "BRASAFORTE_INSTALADOR_DISCORD: um link https de discord.gg ou discord.com, sem aspas nem espaços (recebido: ${I_DISCORD})")
    endif()
    list(APPEND opcoes "-DDISCORD=${I_DISCORD}")
  endif()
  if("${I_ARQUIVO}" STREQUAL "")
    set(exe $<TARGET_FILE:${I_EXECUTAVEL}>)
    set(depende ${I_EXECUTAVEL})
  else()
    set(exe ${I_ARQUIVO})
    set(depende ${I_ARQUIVO})
  endif()
  set(nsi ${PROJECT_SOURCE_DIR}/instalador/brasaforte.nsi)
  set(ico ${CMAKE_BINARY_DIR}/brasaforte.ico)
  # The crest on the pages, made by resources/renderizar.
  set(cabecalho ${PROJECT_SOURCE_DIR}/resources/instalador/cabecalho.bmp)
  set(lateral ${PROJECT_SOURCE_DIR}/resources/instalador/lateral.bmp)
  add_custom_command(
    OUTPUT ${I_SAIDA}
    COMMAND ${BRASAFORTE_MAKENSIS} -V2 -NOCD "-DVERSAO=${I_VERSAO}" "-DVERSAO_NUMEROS=${numeros}"
            "-DEXE=${exe}" "-DICONE=${ico}" "-DSITE=https://${BRASAFORTE_DOMINIO}/"
            "-DSAIDA=${I_SAIDA}" "-DCABECALHO=${cabecalho}" "-DLATERAL=${lateral}" ${opcoes} ${nsi}
    DEPENDS ${depende} ${nsi} ${ico} ${cabecalho} ${lateral}
    COMMENT "instalador ${I_SAIDA}"
    VERBATIM)
  add_custom_target(${alvo} ALL DEPENDS ${I_SAIDA})
  add_dependencies(${alvo} icone_windows)
endfunction()
