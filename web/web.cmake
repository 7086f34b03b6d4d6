# The browser build (emcmake, scripts/web): the libraries come from the prefix scripts/web_deps
# builds from Debian's source packages (SNOWBOUND_WEB_DEPS), the header-only ones from the
# machine's Debian packages, and emscripten's own WebGL 2 and OpenAL (Web Audio) libraries. The
# targets carry the names the native build's find_package calls give, so the folders' own
# CMakeLists.txt stay the same.
if(NOT SNOWBOUND_WEB_DEPS)
  message(FATAL_ERROR "SNOWBOUND_WEB_DEPS: the prefix of the browser's libraries (see scripts/web_deps)")
endif()

# Debian's header-only libraries, seen through a folder of links so that no other header of
# /usr/include (the machine's own C library) reaches the browser build.
set(web_headers ${CMAKE_BINARY_DIR}/debian-headers)
file(MAKE_DIRECTORY ${web_headers})
foreach(dir glm nlohmann)
  file(CREATE_LINK /usr/include/${dir} ${web_headers}/${dir} SYMBOLIC)
endforeach()

function(snowbound_web_target name)
  cmake_parse_arguments(arg "" "" "INCLUDE;LINK;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  if(arg_INCLUDE)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDE}")
  endif()
  if(arg_LINK)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${arg_LINK}")
  endif()
  if(arg_OPTIONS)
    set_target_properties(${name} PROPERTIES INTERFACE_COMPILE_OPTIONS "${arg_OPTIONS}")
  endif()
endfunction()

set(deps ${SNOWBOUND_WEB_DEPS})
snowbound_web_target(SDL2::SDL2 INCLUDE ${deps}/include/SDL2 LINK ${deps}/lib/libSDL2.a)
snowbound_web_target(PkgConfig::BULLET INCLUDE ${deps}/include/bullet
  LINK "${deps}/lib/libBulletDynamics.a;${deps}/lib/libBulletCollision.a;${deps}/lib/libLinearMath.a")
snowbound_web_target(SQLite::SQLite3 INCLUDE ${deps}/include LINK ${deps}/lib/libsqlite3.a)
# GLES 3 through the desktop's GL header name (web/include/epoxy/gl.h).
snowbound_web_target(PkgConfig::EPOXY INCLUDE ${CMAKE_SOURCE_DIR}/web/include)
snowbound_web_target(OpenAL::OpenAL LINK "-lopenal")
add_library(snowbound_web_stb STATIC ${CMAKE_SOURCE_DIR}/web/stb.c)
target_include_directories(snowbound_web_stb SYSTEM PUBLIC /usr/include/stb)
snowbound_web_target(PkgConfig::STB INCLUDE /usr/include/stb LINK snowbound_web_stb)
snowbound_web_target(glm::glm INCLUDE ${web_headers})
snowbound_web_target(nlohmann_json::nlohmann_json INCLUDE ${web_headers})
# No threads in the browser build (they would need cross-origin isolation headers), and no X
# server to ask for a window's size.
snowbound_web_target(Threads::Threads)
snowbound_web_target(X11::X11)

# libc++ 13 has coroutines only as <experimental/coroutine>; web/include/coroutine maps them, and
# clang 14 warns (an error with -Werror) that it finds their traits there. It also lacks the
# floating-point std::to_chars (web/include/charconv).
include_directories(SYSTEM ${CMAKE_SOURCE_DIR}/web/include)
add_compile_options(-Wno-deprecated-experimental-coroutine)

# The game throws and catches (a broken asset file is an error, not an abort): WebAssembly's own
# exception handling, which costs nothing until something is thrown.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# Our libraries are linked as whole archives (self-registering types); CMake knows how for
# Linux's linkers, and wasm-ld takes the same flags.
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
