# Installing documentation as Debian expects it: manual pages and the
# changelog compressed with gzip -9n (no name or time in the header, so the
# same input gives the same bytes).

find_program(KOVREL_GZIP gzip REQUIRED)

# Installs SOURCE (a file in the build tree) gzipped as NAME.gz in
# DESTINATION.
function(kovrel_install_gzipped source name destination)
  set(gzipped ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(
    OUTPUT ${gzipped}
    COMMAND ${KOVREL_GZIP} -9nc ${source} > ${gzipped}
    DEPENDS ${source}
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${gzipped})
  install(FILES ${gzipped} DESTINATION ${destination})
endfunction()

# A manual page configured from PAGE.in in the current source folder.
function(kovrel_install_manual_page page)
  configure_file(data/${page}.in ${page} @ONLY)
  kovrel_install_gzipped(${CMAKE_CURRENT_BINARY_DIR}/${page} ${page} ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
