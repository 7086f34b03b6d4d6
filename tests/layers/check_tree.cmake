# The layer check is checked: run on tree/, it must report every problem of expected.txt and no
# other. Usage: cmake -DROOT=<repository root> -P tests/layers/check_tree.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT}/tests/layers/tree -P ${ROOT}/scripts/check_layers.cmake
  RESULT_VARIABLE rc ERROR_VARIABLE out OUTPUT_VARIABLE out2)
# CMake wraps its messages: fold every run of white space into one space.
string(REGEX REPLACE "[ \t\r\n]+" " " out "${out}")
file(STRINGS "${ROOT}/tests/layers/expected.txt" expected REGEX "^[^#]")
set(missing "")
foreach(problem ${expected})
  string(FIND "${out}" " ${problem}" at)
  if(at EQUAL -1)
    list(APPEND missing "${problem}")
  endif()
endforeach()
list(LENGTH expected want)
string(REGEX MATCH "layering: ([0-9]+) problem" found "${out}")
set(got "${CMAKE_MATCH_1}")
if(rc EQUAL 0 OR missing OR NOT got EQUAL want)
  string(REPLACE ";" "\n  " missing "${missing}")
  message(FATAL_ERROR "the layer check let problems through or found others: expected ${want}, "
    "reported ${got}; not reported:\n  ${missing}\nits output:\n${out}")
endif()
message(STATUS "the layer check reports all ${want} problems of tests/layers/tree")
