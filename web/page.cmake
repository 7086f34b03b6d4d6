# The browser build's link: the executable becomes snowbound.js + snowbound.wasm + snowbound.data
# (the assets folder and the built-in fonts, at the paths the game reads them from) in site/,
# beside the page (index.html, page.js). site/ is static files a web server can host as they are.
set(site ${CMAKE_BINARY_DIR}/site)
set_target_properties(snowbound PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${site})
set(fonts
  /usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(packed "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets")
foreach(font ${fonts})
  list(APPEND packed "SHELL:--preload-file ${font}@${font}")
endforeach()
target_link_options(snowbound PRIVATE
  ${packed}
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=128MB
  -sENVIRONMENT=web -sEXIT_RUNTIME=0
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  "SHELL:-sEXPORTED_RUNTIME_METHODS=FS,IDBFS,ccall,UTF8ToString,addRunDependency,removeRunDependency"
  "SHELL:-sEXPORTED_FUNCTIONS=_main,_snowbound_dump"
  -lopenal)
# The data file and the page are rebuilt when the assets or the page change.
file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
set_property(TARGET snowbound APPEND PROPERTY LINK_DEPENDS ${asset_files})
foreach(page index.html page.js)
  configure_file(${CMAKE_SOURCE_DIR}/web/${page} ${site}/${page} COPYONLY)
endforeach()
