# Writes the header with the program's version numbers (cmake -P, at every
# build). The build number is TESS_BUILD_NUMBER when given, otherwise the
# commit count of the source checkout; without either the program has no
# version information. The header is rewritten only when its text changes,
# so an unchanged checkout rebuilds nothing.
#
# In: SOURCE_DIR, OUTPUT, TEMPLATE, VERSION (major.minor.release), PLATFORM,
#     BUILD_NUMBER (may be empty).
set(build "${BUILD_NUMBER}")
if(build STREQUAL "")
  find_program(GIT_PROGRAM git)
  if(GIT_PROGRAM)
    # Only the checkout the sources belong to counts, not one around it.
    execute_process(COMMAND ${GIT_PROGRAM} rev-parse --show-toplevel
                    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE top RESULT_VARIABLE rc
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(rc EQUAL 0)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${SOURCE_DIR}" source)
    endif()
    if(rc EQUAL 0 AND top STREQUAL source)
      execute_process(COMMAND ${GIT_PROGRAM} rev-list --count HEAD
                      WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE build RESULT_VARIABLE rc
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT rc EQUAL 0)
        set(build "")
      endif()
    endif()
  endif()
endif()

set(available 0)
set(major 0)
set(minor 0)
set(release 0)
if(build MATCHES "^[0-9]+$" AND build LESS 65536)
  if(VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    set(available 1)
    set(major ${CMAKE_MATCH_1})
    set(minor ${CMAKE_MATCH_2})
    set(release ${CMAKE_MATCH_3})
  endif()
endif()
if(NOT available)
  set(build 0)
endif()
set(platform "${PLATFORM}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
