# The WebView2 SDK headers of the Windows build, restored at configure time by the `dotnet` CLI from
# the machine's configured package source into the build folder (never into the source tree).
#
#   BRASAFORTE_WEBVIEW2_SDK      the pinned version of the Microsoft.Web.WebView2 package
#
# Sets, for launcher/host:
#   BRASAFORTE_WEBVIEW2          ON when the headers are there; OFF when no `dotnet` CLI exists (the
#                                host is then built without its WebView2 backend, and says so)
#   BRASAFORTE_WEBVIEW2_INCLUDE  the folder that holds WebView2.h
#   BRASAFORTE_WEBVIEW2_ALVO     the runtime version these headers target ("131.0.2903.40"), which the
#                                environment options report to the runtime
#
# Only WebView2.h is used: the package's loader libraries are MSVC builds, and the executable loads
# the runtime itself (launcher/host/win32/carregador_webview2_win32.cpp). Where the CLI exists and the
# restore fails, configuring fails.
set(BRASAFORTE_WEBVIEW2_SDK "1.0.2903.40" CACHE STRING "version of the Microsoft.Web.WebView2 package")
find_program(BRASAFORTE_DOTNET dotnet)
# The CLI reaches nothing but the package source: no telemetry, no first-run banner.
set(dotnet_quieto ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
    DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 DOTNET_GENERATE_ASPNET_CERTIFICATE=false)

set(BRASAFORTE_WEBVIEW2 OFF)
if(NOT BRASAFORTE_DOTNET)
  message(WARNING "Sem o comando dotnet: o host WebView2 NÃO é construído; o Brasaforte.exe deste "
                  "build só mostra a falta do WebView2 Runtime. Instale o .NET SDK (veja o README).")
  return()
endif()

set(pasta_sdk ${CMAKE_BINARY_DIR}/webview2-sdk)
set(pacote ${pasta_sdk}/pacotes/microsoft.web.webview2/${BRASAFORTE_WEBVIEW2_SDK})
set(BRASAFORTE_WEBVIEW2_INCLUDE ${pacote}/build/native/include)
if(NOT EXISTS ${BRASAFORTE_WEBVIEW2_INCLUDE}/WebView2.h)
  # A project of the SDK's own framework needs nothing but the one package, at exactly the pinned
  # version; its assets are not used.
  execute_process(COMMAND ${dotnet_quieto} ${BRASAFORTE_DOTNET} --version OUTPUT_VARIABLE versao_dotnet
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE r)
  string(REGEX MATCH "^[0-9]+" maior "${versao_dotnet}")
  if(NOT r EQUAL 0 OR maior STREQUAL "")
    message(FATAL_ERROR "dotnet --version falhou (${r}): ${versao_dotnet}")
  endif()
  file(MAKE_DIRECTORY ${pasta_sdk})
  file(WRITE ${pasta_sdk}/webview2-sdk.csproj
"<Project Sdk=\"Microsoft.NET.Sdk\">
  <PropertyGroup>
    <TargetFramework>net${maior}.0</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include=\"Microsoft.Web.WebView2\" Version=\"[${BRASAFORTE_WEBVIEW2_SDK}]\" ExcludeAssets=\"all\" />
  </ItemGroup>
</Project>
")
  message(STATUS "WebView2 SDK ${BRASAFORTE_WEBVIEW2_SDK}: dotnet restore em ${pasta_sdk}")
  execute_process(
    COMMAND ${dotnet_quieto} ${BRASAFORTE_DOTNET} restore ${pasta_sdk}/webview2-sdk.csproj --packages ${pasta_sdk}/pacotes
    WORKING_DIRECTORY ${pasta_sdk}
    RESULT_VARIABLE r OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
  if(NOT r EQUAL 0 OR NOT EXISTS ${BRASAFORTE_WEBVIEW2_INCLUDE}/WebView2.h)
    message(FATAL_ERROR "dotnet restore do Microsoft.Web.WebView2 ${BRASAFORTE_WEBVIEW2_SDK} falhou (${r}):\n${saida}")
  endif()
endif()

# The version the headers target, as their options header states it (that header needs WRL, so it is
# read here rather than included).
file(STRINGS ${BRASAFORTE_WEBVIEW2_INCLUDE}/WebView2EnvironmentOptions.h linha
     REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
string(REGEX MATCH "\"([0-9.]+)\"" _ "${linha}")
set(BRASAFORTE_WEBVIEW2_ALVO "${CMAKE_MATCH_1}")
if(BRASAFORTE_WEBVIEW2_ALVO STREQUAL "")
  message(FATAL_ERROR "versão alvo não encontrada em ${BRASAFORTE_WEBVIEW2_INCLUDE}/WebView2EnvironmentOptions.h")
endif()
set(BRASAFORTE_WEBVIEW2 ON)
message(STATUS "WebView2 SDK ${BRASAFORTE_WEBVIEW2_SDK} (runtime alvo ${BRASAFORTE_WEBVIEW2_ALVO})")
