# Platform files by suffix, one rule for every library and test folder. A suffix names the platform a
# file is built for, never a library:
#   <nome>_posix.cpp   POSIX calls only; built on Linux
#   <nome>_linux.cpp   Linux and its libraries (GTK, WebKitGTK, libsoup, GLib, libcurl, OpenSSL); Linux only
#   <nome>_win32.cpp   Win32 and its libraries (WebView2, WinHTTP, BCrypt, Winsock); Windows only
#   any other .cpp     platform-free, shared by both
# A test file follows the same rule before its "_test": processo_win32_test.cpp is a Windows test.
#
#   brasaforte_fontes(<saida> <pasta> [EXCETO <nome>...])
# sets <saida> to the .cpp files of <pasta> (not its sub-folders) that this platform builds, leaving
# out the file names listed after EXCETO. The list is taken at configure time; CONFIGURE_DEPENDS re-runs
# it when a file is added or removed.
#
#   brasaforte_pasta_plataforma(<pasta>)
# checks that every .cpp and .hpp file of a folder that belongs to one platform's backend carries one of
# that platform's suffixes, so that a misnamed file fails the configure step instead of being left out
# of the build.
if(WIN32)
  set(BRASAFORTE_SUFIXOS win32)
else()
  set(BRASAFORTE_SUFIXOS posix linux)
endif()
set(BRASAFORTE_TODOS_SUFIXOS posix linux win32)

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

function(brasaforte_pasta_plataforma pasta)
  cmake_parse_arguments(P "" "" "SUFIXOS" ${ARGN})
  file(GLOB arquivos CONFIGURE_DEPENDS ${pasta}/*.cpp ${pasta}/*.hpp)
  string(REPLACE ";" "|" alternativas "${P_SUFIXOS}")
  foreach(arquivo IN LISTS arquivos)
    get_filename_component(nome ${arquivo} NAME)
    if(NOT nome MATCHES "_(${alternativas})\\.(cpp|hpp)$")
      message(FATAL_ERROR "${arquivo}: um arquivo desta pasta termina em _${P_SUFIXOS} (cmake/plataforma.cmake)")
    endif()
  endforeach()
endfunction()
