# Platform files by suffix, one rule for every library and test folder:
#   <nome>_linux.cpp, <nome>_gtk.cpp, <nome>_soup.cpp   built on Linux only
#   <nome>_win32.cpp                                    built on Windows only
#   any other .cpp                                      shared by both
# A test file follows the same rule before its "_test": processo_win32_test.cpp is a Windows test.
#
#   brasaforte_fontes(<saida> <pasta> [EXCETO <nome>...])
# sets <saida> to the .cpp files of <pasta> (not its sub-folders) that this platform builds, leaving
# out the file names listed after EXCETO. The list is taken at configure time; CONFIGURE_DEPENDS re-runs
# it when a file is added or removed.
if(WIN32)
  set(BRASAFORTE_SUFIXOS win32)
else()
  set(BRASAFORTE_SUFIXOS linux gtk soup)
endif()
set(BRASAFORTE_TODOS_SUFIXOS linux gtk soup win32)

function(brasaforte_fontes saida pasta)
  cmake_parse_arguments(F "" "" "EXCETO" ${ARGN})
  file(GLOB candidatos CONFIGURE_DEPENDS ${pasta}/*.cpp)
  set(escolhidos "")
  foreach(arquivo IN LISTS candidatos)
    get_filename_component(nome ${arquivo} NAME)
    if(nome IN_LIST F_EXCETO)
      continue()
    endif()
    string(REGEX REPLACE "(_test)?\\.cpp$" "" raiz "${nome}")
    set(sufixo "")
    foreach(s IN LISTS BRASAFORTE_TODOS_SUFIXOS)
      if(raiz MATCHES "_${s}$")
        set(sufixo ${s})
      endif()
    endforeach()
    if(sufixo STREQUAL "" OR sufixo IN_LIST BRASAFORTE_SUFIXOS)
      list(APPEND escolhidos ${arquivo})
    endif()
  endforeach()
  set(${saida} ${escolhidos} PARENT_SCOPE)
endfunction()
