# Installs the build in BIN into a fresh folder and checks the layout a
# Debian package gets: both programs, compressed manual pages that name the
# folder the README really went to, the copyright file, the README with the
# images it shows, the examples and the bash completion. With CPACK and
# DPKG_DEB given, also makes the Debian package and checks its fields.
set(prefix ${BIN}/install-layout)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BIN} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(f bin/plavec bin/plavec-lab share/man/man1/plavec.1.gz share/man/man1/plavec-lab.1.gz
          share/doc/plavec/copyright share/doc/plavec/README.md
          share/doc/plavec/examples/nsd.txt share/doc/plavec/examples/idiomi/primerjava.txt
          share/doc/plavec/doc/report.png share/doc/plavec/doc/playground.png
          share/bash-completion/completions/plavec-lab)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "missing after install: ${f}")
  endif()
endforeach()
foreach(page plavec plavec-lab)
  execute_process(COMMAND gzip -dc ${prefix}/share/man/man1/${page}.1.gz OUTPUT_VARIABLE text)
  string(FIND "${text}" "${prefix}/share/doc/plavec/README.md" at)
  if(at EQUAL -1 OR text MATCHES "@[A-Z]+@")
    message(FATAL_ERROR "${page}.1 does not name ${prefix}/share/doc/plavec/README.md")
  endif()
endforeach()
file(REMOVE_RECURSE ${prefix})

if(CPACK AND DPKG_DEB)
  set(out ${BIN}/deb-layout)
  file(REMOVE_RECURSE ${out})
  execute_process(COMMAND ${CPACK} -G DEB -B ${out} WORKING_DIRECTORY ${BIN}
                  RESULT_VARIABLE status OUTPUT_QUIET)
  file(GLOB deb ${out}/*.deb)
  if(NOT status EQUAL 0 OR NOT deb)
    message(FATAL_ERROR "cpack -G DEB failed")
  endif()
  execute_process(COMMAND ${DPKG_DEB} -f ${deb} Maintainer Description OUTPUT_VARIABLE fields)
  if(NOT fields MATCHES "Maintainer: [^\n<]+ <[^@> ]+@[^> ]+>")
    message(FATAL_ERROR "the package's Maintainer has no e-mail address:\n${fields}")
  endif()
  # A summary line, then a long description of lines that begin with a blank.
  if(NOT fields MATCHES "Description: [^\n]+\n [^\n]+\n [^\n]+" OR fields MATCHES ";")
    message(FATAL_ERROR "the package has no long description:\n${fields}")
  endif()
  execute_process(COMMAND ${DPKG_DEB} -c ${deb} OUTPUT_VARIABLE files)
  foreach(f usr/share/man/man1/plavec-lab.1.gz usr/share/bash-completion/completions/plavec-lab
            usr/share/doc/plavec/doc/report.png)
    string(FIND "${files}" "./${f}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "missing in the package: ${f}")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${out})
endif()
