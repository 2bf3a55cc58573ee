# The libraries linked into the permitctl executable (src/CMakeLists.txt),
# for its copyright file: each with the Debian package it was built from
# and that package's version on the build machine, so that an operator can
# tell whether a security fix of one of them needs a rebuilt permitctl.

# The -dev packages that hold the archives, as the copyright file names them.
set(PERMITCTL_EMBEDDED_PACKAGES
  libgrpc-dev libgrpc++-dev libprotobuf-dev libabsl-dev libc-ares-dev libre2-dev
  libyaml-cpp-dev libyaml-dev zlib1g-dev libstdc++-12-dev libgcc-12-dev)

# Sets COPYRIGHT_EMBEDDED_COMMENT, _FILES and _LICENSES in the caller's
# scope, the parts of copyright.in that describe the embedded libraries.
function(permitctl_embedded_copyright)
  find_program(PERMITCTL_DPKG_QUERY dpkg-query)
  foreach(package IN LISTS PERMITCTL_EMBEDDED_PACKAGES)
    set(version "")
    if(PERMITCTL_DPKG_QUERY)
      execute_process(COMMAND ${PERMITCTL_DPKG_QUERY} -W -f=\${Version} ${package}
        OUTPUT_VARIABLE version ERROR_QUIET RESULT_VARIABLE status)
      if(status)
        set(version "")
      endif()
    endif()
    if(version STREQUAL "")
      set(version "(version unknown: not built from a Debian package)")
    endif()
    set(VERSION_${package} ${version})
  endforeach()

  set(comment [=[Comment: /usr/bin/permitctl carries the libraries listed below, linked in
 statically so that each short run spends its time on its own work rather
 than in the dynamic loader. The Files fields of those paragraphs name each
 library's source tree; the Comment fields name the Debian package and the
 version it was built from. When Debian publishes a security fix for one of
 them, install a permitctl package built after that fix.
]=])
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/copyright-embedded.in files)
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/copyright-embedded-licenses.in licenses)
  string(CONFIGURE "${files}" files @ONLY)
  set(COPYRIGHT_EMBEDDED_COMMENT "${comment}" PARENT_SCOPE)
  set(COPYRIGHT_EMBEDDED_FILES "\n${files}" PARENT_SCOPE)
  set(COPYRIGHT_EMBEDDED_LICENSES "${licenses}" PARENT_SCOPE)
endfunction()
