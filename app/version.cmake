# Writes the header that holds the text --version prints: the project version, plus the git
# description when the sources are a checkout. Run at every build; the header is rewritten only
# when the text changes, so an unchanged checkout recompiles nothing.
#   cmake -DVERSION=1.0.0 -DSOURCE_DIR=... -DOUTPUT=.../snowbound_version.h -P version.cmake
set(text "${VERSION}")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty
    OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND described)
    set(text "${VERSION} (git ${described})")
  endif()
endif()
set(content "// Made by app/version.cmake at build time.\n#pragma once\n#define SNOWBOUND_VERSION \"${text}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
