# Run by CPack after it has built the packages (CPACK_POST_BUILD_SCRIPTS):
# writes Debian's Static-Built-Using field into the control file of the
# permitctl package, which CPack has no variable for. The field names the
# source packages, at their source versions, of the libraries linked into
# the executable, so that the archive's tools can tell which packages need a
# rebuild after a fix in one of them.
#
# Reads CPACK_PACKAGE_FILES (set by CPack) and
# CPACK_PERMITCTL_EMBEDDED_PACKAGES, the -dev packages that hold the
# archives (packaging/embedded_libraries.cmake).

# "source (= version)" of each package, each source once, sorted; asked at
# packaging time, right after the executable was linked against them.
function(static_built_using out)
  find_program(dpkg_query dpkg-query REQUIRED)
  set(sources "")
  foreach(package IN LISTS CPACK_PERMITCTL_EMBEDDED_PACKAGES)
    # ${source:Version} drops a binary rebuild's +bN, which names no source.
    execute_process(
      COMMAND ${dpkg_query} -W "-f=\${source:Package} (= \${source:Version})" ${package}
      OUTPUT_VARIABLE source ERROR_VARIABLE error RESULT_VARIABLE status)
    if(status OR source STREQUAL "")
      message(FATAL_ERROR "Static-Built-Using: dpkg-query does not know ${package}, whose "
                          "library is linked into permitctl: ${error}")
    endif()
    list(APPEND sources "${source}")
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(SORT sources)
  list(JOIN sources ", " field)
  set(${out} "${field}" PARENT_SCOPE)
endfunction()

if(NOT CPACK_PERMITCTL_EMBEDDED_PACKAGES)
  return()
endif()
find_program(dpkg_deb dpkg-deb REQUIRED)
static_built_using(field)

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${deb} NAME)
  if(NOT name MATCHES "^permitctl_.*\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${dpkg_deb} -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/control control)
  # Beside the other relationship fields, before the Description, which
  # ends the paragraph.
  string(FIND "${control}" "\nDescription:" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Static-Built-Using: ${name} has no Description field")
  endif()
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${control}" 0 ${at} head)
  string(SUBSTRING "${control}" ${at} -1 tail)
  file(WRITE ${tree}/DEBIAN/control "${head}Static-Built-Using: ${field}\n${tail}")
  # Owned by root whoever packages; the same compression as CPack's.
  execute_process(
    COMMAND ${dpkg_deb} --root-owner-group -Zgzip -b ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
  message(STATUS "Static-Built-Using of ${name}: ${field}")
endforeach()
