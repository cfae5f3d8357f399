# What the mingw build needs beyond the toolchain: Wine to run the programs,
# GoogleTest built from Debian's sources, the header-only JSON library without the
# rest of the Linux headers, and wxWidgets for the window program.

# Every Windows program of this build runs through wine-run, in a Wine prefix of
# the build's own.
set(ZEZO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# Static like the programs, so that Wine needs no zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# Debian ships GoogleTest as sources; built here with its own flags, not ours.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# nlohmann/json is headers only. Its package points at /usr/include, which would put
# glibc's headers before mingw's: expose its folder alone.
set(header_only ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${header_only})
file(CREATE_LINK /usr/include/nlohmann ${header_only}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${header_only}
                                                              INTERFACE_INCLUDE_DIRECTORIES ${header_only})

# wxWidgets and libpng for mingw, built from Debian's sources once per machine with
# the WebView2 SDK (cmake/webview2-sdk.cmake, included first) and kept under ~/.cache (minutes the first time; at once afterwards).
if(ZEZO_WINDOW)
  message(STATUS "wxWidgets for mingw-w64: cmake/build-wx-mingw (the first time takes minutes)")
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/build-wx-mingw ${WEBVIEW2_SDK_DIR}
    OUTPUT_VARIABLE wx_prefix OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND CMAKE_FIND_ROOT_PATH ${wx_prefix})
endif()
