# Run by `cmake --install`: writes the manual pages compressed, as Debian's
# tools expect, with the documentation folder they name set to the one this
# install really uses, whatever --prefix says. Needs PLAVEC_SOURCE_DIR,
# PLAVEC_DOCDIR (absolute, or relative to the prefix), PLAVEC_MANDIR,
# PLAVEC_DATAROOTDIR (both relative) and GZIP.
if(IS_ABSOLUTE "${PLAVEC_DOCDIR}")
  set(docdir "${PLAVEC_DOCDIR}")
else()
  set(docdir "${CMAKE_INSTALL_PREFIX}/${PLAVEC_DOCDIR}")
endif()
set(completionsdir "${CMAKE_INSTALL_PREFIX}/${PLAVEC_DATAROOTDIR}/bash-completion/completions")
set(mandir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${PLAVEC_MANDIR}/man1")
file(MAKE_DIRECTORY "${mandir}")
foreach(page plavec plavec-lab)
  file(READ "${PLAVEC_SOURCE_DIR}/doc/${page}.1" text)
  string(REPLACE "@DOCDIR@" "${docdir}" text "${text}")
  string(REPLACE "@COMPLETIONSDIR@" "${completionsdir}" text "${text}")
  set(plain "${CMAKE_CURRENT_BINARY_DIR}/${page}.1")
  file(WRITE "${plain}" "${text}")
  execute_process(COMMAND "${GZIP}" -9 -n -c "${plain}" OUTPUT_FILE "${mandir}/${page}.1.gz"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}.1")
  endif()
  file(REMOVE "${plain}")
  message(STATUS "Installing: ${mandir}/${page}.1.gz")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${mandir}/${page}.1.gz")
endforeach()
