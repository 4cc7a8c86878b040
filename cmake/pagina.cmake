# Writes the launcher page for one build: launcher/ui/index.html with the official site's host name of
# the build in its built-in links. Run at build time:
#   cmake -DENTRADA=<index.html> -DSAIDA=<index.html gerado> -DDOMINIO=<host> -P cmake/pagina.cmake
# The page names its host in exactly one line, `var DOMINIO = "brasaforte.com.br";`; anything else fails
# the build rather than embed a page that still names the wrong site.
if(NOT DOMINIO MATCHES "^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*$")
  message(FATAL_ERROR "BRASAFORTE_DOMINIO \"${DOMINIO}\" não é um nome de host (letras minúsculas, dígitos, '-' e '.')")
endif()
set(linha "var DOMINIO = \"brasaforte.com.br\";")
file(READ "${ENTRADA}" pagina)
string(FIND "${pagina}" "${linha}" primeira)
string(FIND "${pagina}" "${linha}" ultima REVERSE)
if(primeira EQUAL -1 OR NOT primeira EQUAL ultima)
  message(FATAL_ERROR "${ENTRADA}: a linha ${linha} deve aparecer exatamente uma vez")
endif()
string(REPLACE "${linha}" "var DOMINIO = \"${DOMINIO}\";" pagina "${pagina}")
file(WRITE "${SAIDA}.tmp" "${pagina}")
file(COPY_FILE "${SAIDA}.tmp" "${SAIDA}" ONLY_IF_DIFFERENT)
file(REMOVE "${SAIDA}.tmp")
