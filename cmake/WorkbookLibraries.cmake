# The libraries of the spreadsheet workbooks, found once for the whole tree
# (tools/, tests/, fuzz/ and bench/ all use what this file decides).
#
# Each side is enabled only where a small program that uses it compiles and
# links with the flags pkg-config gives (cmake/probes/): finding the .pc files
# is not enough, since minizip's header includes zlib.h and libxlsxwriter's
# flags ask for -lz, and neither package brings in zlib's development files.
#
# Sets, after include():
#   CAD_CLIENT_LE_PLANILHAS    the reader (.xlsx, .ods) builds: target
#                              cad_client_libs_leitura (minizip, expat, zlib)
#   CAD_CLIENT_ESCREVE_XLSX    the writer (.xlsx) builds: target
#                              cad_client_libs_xlsx (libxlsxwriter)
#   CAD_CLIENT_FALTAM_LEITURA  the Debian packages the reader misses, a list
#   CAD_CLIENT_FALTAM_XLSX     the Debian packages the writer misses, a list
#   CAD_CLIENT_FALTAM_*_TEXTO  the same in Portuguese for the commands'
#                              messages ("o pacote X", "os pacotes X, Y e Z")
# and prints one line naming every missing package when a side is left out.
include_guard(GLOBAL)

set(_cad_client_pacotes_leitura pkg-config zlib1g-dev libminizip-dev libexpat1-dev)
set(_cad_client_pacotes_xlsx pkg-config zlib1g-dev libxlsxwriter-dev)

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(CAD_CLIENT_MINIZIP QUIET IMPORTED_TARGET GLOBAL minizip)
  pkg_check_modules(CAD_CLIENT_EXPAT QUIET IMPORTED_TARGET GLOBAL expat)
  pkg_check_modules(CAD_CLIENT_XLSXWRITER QUIET IMPORTED_TARGET GLOBAL xlsxwriter)
  pkg_check_modules(CAD_CLIENT_ZLIB QUIET IMPORTED_TARGET GLOBAL zlib)
endif()
find_program(CAD_CLIENT_DPKG_QUERY dpkg-query)
mark_as_advanced(CAD_CLIENT_DPKG_QUERY)

# Whether a Debian package is installed: dpkg's word where there is dpkg,
# else whether pkg-config knows the library the package provides.
function(_cad_client_pacote_instalado pacote resultado)
  if(CAD_CLIENT_DPKG_QUERY)
    execute_process(COMMAND ${CAD_CLIENT_DPKG_QUERY} -W -f=\${Status} ${pacote}
                    OUTPUT_VARIABLE estado ERROR_QUIET)
    if(estado MATCHES "install ok installed")
      set(${resultado} TRUE PARENT_SCOPE)
    else()
      set(${resultado} FALSE PARENT_SCOPE)
    endif()
    return()
  endif()
  set(modulo_de_pkg-config PkgConfig)
  set(modulo_de_zlib1g-dev CAD_CLIENT_ZLIB)
  set(modulo_de_libminizip-dev CAD_CLIENT_MINIZIP)
  set(modulo_de_libexpat1-dev CAD_CLIENT_EXPAT)
  set(modulo_de_libxlsxwriter-dev CAD_CLIENT_XLSXWRITER)
  set(${resultado} ${${modulo_de_${pacote}}_FOUND} PARENT_SCOPE)
endfunction()

# The side's probe: ok is TRUE when it compiles and links (the compiler's
# output of a failed probe is left in sondas/NAME.log of the build). faltam
# lists the side's packages that are not installed; when every one is
# installed and the probe still fails, all of them, since one of them is
# then broken.
function(_cad_client_sonda nome fonte modulos ok faltam)
  # try_compile keeps its result in the cache, where a normal variable of the
  # same name would hide it: a name of its own, cleared so that every
  # configuration tests again what is installed now.
  set(construiu _CAD_CLIENT_SONDA_${nome})
  unset(${construiu} CACHE)
  unset(${construiu})
  set(todos TRUE)
  foreach(m IN LISTS modulos)
    if(NOT CAD_CLIENT_${m}_FOUND)
      set(todos FALSE)
    endif()
  endforeach()
  if(PkgConfig_FOUND AND todos)
    set(alvos)
    foreach(m IN LISTS modulos)
      list(APPEND alvos PkgConfig::CAD_CLIENT_${m})
    endforeach()
    try_compile(${construiu} ${CMAKE_BINARY_DIR}/sondas/${nome}
                SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/probes/${fonte}
                LINK_LIBRARIES ${alvos}
                CXX_STANDARD 20
                OUTPUT_VARIABLE saida)
  endif()
  set(pacotes ${ARGN})
  set(ausentes)
  if(NOT ${construiu})
    foreach(p IN LISTS pacotes)
      _cad_client_pacote_instalado(${p} instalado)
      if(NOT instalado)
        list(APPEND ausentes ${p})
      endif()
    endforeach()
    if(NOT ausentes)
      set(ausentes ${pacotes})
    endif()
  endif()
  if(${construiu})
    set(${ok} TRUE PARENT_SCOPE)
  else()
    set(${ok} FALSE PARENT_SCOPE)
    file(WRITE ${CMAKE_BINARY_DIR}/sondas/${nome}.log "${saida}")
  endif()
  unset(${construiu} CACHE)
  set(${faltam} ${ausentes} PARENT_SCOPE)
endfunction()

# "o pacote X" or "os pacotes X, Y e Z".
function(_cad_client_em_portugues pacotes resultado)
  list(LENGTH pacotes n)
  if(n EQUAL 1)
    set(${resultado} "o pacote ${pacotes}" PARENT_SCOPE)
    return()
  endif()
  list(POP_BACK pacotes ultimo)
  list(JOIN pacotes ", " primeiros)
  set(${resultado} "os pacotes ${primeiros} e ${ultimo}" PARENT_SCOPE)
endfunction()

_cad_client_sonda(leitura workbook_reader.cpp "MINIZIP;EXPAT;ZLIB" CAD_CLIENT_LE_PLANILHAS
                  CAD_CLIENT_FALTAM_LEITURA ${_cad_client_pacotes_leitura})
_cad_client_sonda(xlsx workbook_writer.cpp "XLSXWRITER" CAD_CLIENT_ESCREVE_XLSX
                  CAD_CLIENT_FALTAM_XLSX ${_cad_client_pacotes_xlsx})

if(CAD_CLIENT_LE_PLANILHAS)
  add_library(cad_client_libs_leitura INTERFACE)
  # zlib of its own: the reader checks each part's checksum itself.
  target_link_libraries(cad_client_libs_leitura INTERFACE PkgConfig::CAD_CLIENT_MINIZIP
                                                          PkgConfig::CAD_CLIENT_EXPAT
                                                          PkgConfig::CAD_CLIENT_ZLIB)
else()
  _cad_client_em_portugues("${CAD_CLIENT_FALTAM_LEITURA}" CAD_CLIENT_FALTAM_LEITURA_TEXTO)
endif()
if(CAD_CLIENT_ESCREVE_XLSX)
  add_library(cad_client_libs_xlsx INTERFACE)
  target_link_libraries(cad_client_libs_xlsx INTERFACE PkgConfig::CAD_CLIENT_XLSXWRITER)
else()
  _cad_client_em_portugues("${CAD_CLIENT_FALTAM_XLSX}" CAD_CLIENT_FALTAM_XLSX_TEXTO)
endif()

if(NOT (CAD_CLIENT_LE_PLANILHAS AND CAD_CLIENT_ESCREVE_XLSX))
  set(_faltam ${CAD_CLIENT_FALTAM_LEITURA} ${CAD_CLIENT_FALTAM_XLSX})
  list(REMOVE_DUPLICATES _faltam)
  list(JOIN _faltam " " _faltam)
  set(_sem)
  if(NOT CAD_CLIENT_ESCREVE_XLSX)
    list(APPEND _sem "no .xlsx export")
  endif()
  if(NOT CAD_CLIENT_LE_PLANILHAS)
    list(APPEND _sem "no .xlsx or .ods import")
  endif()
  list(JOIN _sem ", " _sem)
  message(NOTICE "workbook libraries missing (Debian: ${_faltam}): ${_sem}; "
          "the commands build with CSV only there")
endif()
