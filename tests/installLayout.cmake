# Installs the build in BIN into a fresh folder and checks the layout a
# Debian package gets: both programs, compressed manual pages, the copyright
# file, the README and the examples.
set(prefix ${BIN}/install-layout)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BIN} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(f bin/plavec bin/plavec-lab share/man/man1/plavec.1.gz share/man/man1/plavec-lab.1.gz
          share/doc/plavec/copyright share/doc/plavec/README.md
          share/doc/plavec/examples/nsd.txt share/doc/plavec/examples/idiomi/primerjava.txt)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "missing after install: ${f}")
  endif()
endforeach()
file(REMOVE_RECURSE ${prefix})
