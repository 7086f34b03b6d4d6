# The layering rules, checked on every build (target snowbound_layers, part of ALL) and as the test
# "layers": reads the #include lines of our own code and fails, naming file, line and rule, on any
# include that crosses a layer the wrong way.
#
#   game code (core fight sled shell ads app)
#                          includes only public engine headers engine/NAME.h, never engine/DIR/...
#   the public headers engine/*.h
#                          include engine/NAME.h and engine/detail/... (template bodies they
#                          complete, e.g. engine/detail/component_inl.h), nothing else
#   an engine backend engine/DIR/
#                          includes engine/NAME.h, its own engine/DIR/... and engine/shared/...
#                          (header-only helpers every backend may use), never another backend's
#   fight/                 one direction: targets -> throwing -> scoring -> shared (a folder
#                          includes only folders after it in that list): targets react to balls
#                          and give scores, balls and Santa report to the combo and the clock,
#                          fight/shared/ holds the registry of live targets both sides use
#
#   no header cycle        among the headers of these folders (a header may not reach itself
#                          through its includes)
#
# Tests and benchmarks are white-box and may include any header.
#
# Usage: cmake -DROOT=<repository root> -P scripts/check_layers.cmake
if(NOT ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(fight_order targets throwing scoring shared)

file(GLOB_RECURSE files RELATIVE "${ROOT}"
  "${ROOT}/engine/*.h" "${ROOT}/engine/*.cpp"
  "${ROOT}/core/*.h" "${ROOT}/core/*.cpp" "${ROOT}/fight/*.h" "${ROOT}/fight/*.cpp"
  "${ROOT}/sled/*.h" "${ROOT}/sled/*.cpp" "${ROOT}/shell/*.h" "${ROOT}/shell/*.cpp"
  "${ROOT}/ads/*.h" "${ROOT}/ads/*.cpp" "${ROOT}/app/*.h" "${ROOT}/app/*.cpp")

set(errors "")
set(headers "")
foreach(file ${files})
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  string(MAKE_C_IDENTIFIER "${file}" id)
  set(deps_${id} "")
  if(file MATCHES "\\.h$")
    list(APPEND headers "${file}")
  endif()
  string(REPLACE "/" ";" parts "${file}")
  list(GET parts 0 top)
  list(LENGTH parts depth)
  set(own "")
  if(top STREQUAL "engine" AND depth GREATER 2)
    list(GET parts 1 own)
  endif()
  set(fight_own "")
  if(top STREQUAL "fight" AND depth GREATER 2)
    list(GET parts 1 fight_own)
  endif()
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" inc "${line}")
    list(APPEND deps_${id} "${inc}")
    # Engine headers.
    if(inc MATCHES "^engine/([^/]+)/")
      set(dir "${CMAKE_MATCH_1}")
      if(top STREQUAL "engine" AND own STREQUAL "" AND dir STREQUAL "detail")
        # A public header completing itself with its template bodies.
      elseif(own STREQUAL "")
        list(APPEND errors "${file}: #include \"${inc}\": only the public headers engine/NAME.h may be included here")
      elseif(NOT dir STREQUAL own AND NOT dir STREQUAL "shared")
        list(APPEND errors "${file}: #include \"${inc}\": engine/${own}/ may not include another backend's private header")
      endif()
    endif()
    # The fight folders.
    if(fight_own AND inc MATCHES "^fight/([^/]+)/")
      set(dir "${CMAKE_MATCH_1}")
      list(FIND fight_order "${fight_own}" from)
      list(FIND fight_order "${dir}" to)
      if(from GREATER -1 AND to GREATER -1 AND to LESS from)
        list(APPEND errors "${file}: #include \"${inc}\": fight/${fight_own}/ may not include fight/${dir}/ (fight folders depend one way: targets -> throwing -> scoring -> shared)")
      endif()
    endif()
  endforeach()
endforeach()

# Header cycles: headers that include none of the remaining ones are taken away until none is
# left; whatever stays is on a cycle or includes one.
set(remaining ${headers})
set(changed TRUE)
while(changed)
  set(changed FALSE)
  set(next "")
  foreach(h ${remaining})
    string(MAKE_C_IDENTIFIER "${h}" id)
    set(blocked FALSE)
    foreach(d ${deps_${id}})
      list(FIND remaining "${d}" at)
      if(at GREATER -1)
        set(blocked TRUE)
        break()
      endif()
    endforeach()
    if(blocked)
      list(APPEND next "${h}")
    else()
      set(changed TRUE)
    endif()
  endforeach()
  set(remaining ${next})
endwhile()
# Then headers that only include a cycle go too: those no remaining header includes.
set(changed TRUE)
while(changed)
  set(changed FALSE)
  set(next "")
  foreach(h ${remaining})
    set(included FALSE)
    foreach(r ${remaining})
      string(MAKE_C_IDENTIFIER "${r}" rid)
      list(FIND deps_${rid} "${h}" at)
      if(at GREATER -1)
        set(included TRUE)
        break()
      endif()
    endforeach()
    if(included)
      list(APPEND next "${h}")
    else()
      set(changed TRUE)
    endif()
  endforeach()
  set(remaining ${next})
endwhile()
foreach(h ${remaining})
  string(MAKE_C_IDENTIFIER "${h}" id)
  set(on "")
  foreach(d ${deps_${id}})
    list(FIND remaining "${d}" at)
    if(at GREATER -1)
      list(APPEND on "${d}")
    endif()
  endforeach()
  string(REPLACE ";" ", " on "${on}")
  list(APPEND errors "${h}: on a header cycle (through ${on})")
endforeach()

if(errors)
  list(LENGTH errors count)
  string(REPLACE ";" "\n" text "${errors}")
  message(FATAL_ERROR "layering: ${count} include(s) break the rules (see scripts/check_layers.cmake):\n${text}")
endif()
