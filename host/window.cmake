# The program: the web-view window around the packed page.

# Build tool: packs files into the executable.
add_executable(pack_files tools/pack_files.cpp)
target_link_libraries(pack_files PRIVATE ZLIB::ZLIB)

# The page: its modules bundled into one classic script and its style sheets into one,
# both minified, by esbuild from npm (scripts/bootstrap's `npm ci` installs it). A
# classic script, not a module: WebKitGTK loads the page measurably later with a
# module script (bench/README.md).
find_program(ESBUILD_EXECUTABLE NAMES esbuild esbuild.cmd PATHS ${PROJECT_SOURCE_DIR}/node_modules/.bin NO_DEFAULT_PATH REQUIRED)
find_program(NODE_EXECUTABLE node REQUIRED)
file(GLOB PAGE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.js ${PROJECT_SOURCE_DIR}/src/*.css)
file(GLOB PO_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
set(PAGE_BUILD_DIR ${CMAKE_CURRENT_BINARY_DIR}/page)
# The catalogs of po/LINGUAS go into the bundle, imported before the page's entry.
add_custom_command(
  OUTPUT ${PAGE_BUILD_DIR}/page_catalogs.js
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/page_catalogs.mjs ${PROJECT_SOURCE_DIR}/po
          ${PROJECT_SOURCE_DIR}/src/translation.js ${PAGE_BUILD_DIR}/page_catalogs.js
  DEPENDS tools/page_catalogs.mjs ${PO_FILES} ${PROJECT_SOURCE_DIR}/po/brenvik-zezo.pot ${PROJECT_SOURCE_DIR}/po/LINGUAS
  COMMENT "Building the page's catalogs")
file(CONFIGURE OUTPUT ${PAGE_BUILD_DIR}/entry.js
     CONTENT "import \"./page_catalogs.js\";\nimport \"${PROJECT_SOURCE_DIR}/src/main.js\";\n")
add_custom_command(
  OUTPUT ${PAGE_BUILD_DIR}/main.js ${PAGE_BUILD_DIR}/styles.css
  COMMAND ${ESBUILD_EXECUTABLE} ${PAGE_BUILD_DIR}/entry.js --bundle --minify --format=iife --target=es2022 --charset=utf8
          --log-level=warning --outfile=${PAGE_BUILD_DIR}/main.js
  COMMAND ${ESBUILD_EXECUTABLE} styles.css --bundle --minify --target=es2022 --log-level=warning --outfile=${PAGE_BUILD_DIR}/styles.css
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/src
  DEPENDS ${PAGE_SOURCES} ${PAGE_BUILD_DIR}/entry.js ${PAGE_BUILD_DIR}/page_catalogs.js
  COMMENT "Bundling the page")
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packed_page.cpp
  COMMAND pack_files ${CMAKE_CURRENT_BINARY_DIR}/packed_page.cpp page_files
          index.html=${PROJECT_SOURCE_DIR}/src/index.html main.js=${PAGE_BUILD_DIR}/main.js
          styles.css=${PAGE_BUILD_DIR}/styles.css
  DEPENDS pack_files ${PROJECT_SOURCE_DIR}/src/index.html ${PAGE_BUILD_DIR}/main.js ${PAGE_BUILD_DIR}/styles.css
  COMMENT "Packing the page")
# The window's icon in the sizes window managers draw it at; the larger ones are the
# installed launcher icon's (packaging). Each size more is more to send at the first show.
set(WINDOW_ICON_SOURCES "")
set(WINDOW_ICON_PACK_ARGS "")
foreach(size IN ITEMS 16 24 32 48 64)
  list(APPEND WINDOW_ICON_SOURCES icons/icon-${size}.png)
  list(APPEND WINDOW_ICON_PACK_ARGS icon-${size}.png=${CMAKE_CURRENT_SOURCE_DIR}/icons/icon-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packed_icon.cpp
  COMMAND pack_files ${CMAKE_CURRENT_BINARY_DIR}/packed_icon.cpp icon_files ${WINDOW_ICON_PACK_ARGS}
  DEPENDS pack_files ${WINDOW_ICON_SOURCES}
  COMMENT "Packing the window icon")

if(MINGW)
  # Our own static build (cmake/build-wx-mingw), found through its package files.
  find_package(wxWidgets 3.2 CONFIG REQUIRED COMPONENTS webview core base)
else()
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS webview core base)
  include(${wxWidgets_USE_FILE})
endif()

# The window program. On Windows it is brenvik-zezo.exe, what the user starts; on
# Linux the small brenvik-zezo (host/CMakeLists.txt) becomes it to open the window.
add_executable(brenvik-zezo-window WIN32
  src/main.cpp src/shell/application.cpp src/shell/file_dialogs.cpp src/shell/script_dialogs.cpp
  src/shell/page_scheme_handler.cpp src/shell/toolkit_language.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/packed_page.cpp ${CMAKE_CURRENT_BINARY_DIR}/packed_icon.cpp)
target_link_libraries(brenvik-zezo-window PRIVATE zezo_shell_core ${wxWidgets_LIBRARIES})
# Our own _() names the program's catalog; wx's macro of that name would take its own.
target_compile_definitions(brenvik-zezo-window PRIVATE ZEZO_VERSION="${PROJECT_VERSION}" WXINTL_NO_GETTEXT_MACRO)
if(WIN32)
  set_target_properties(brenvik-zezo-window PROPERTIES OUTPUT_NAME brenvik-zezo)
  # Edge WebView2, from wxWidgets built with its Edge backend; the backend talks to the
  # engine through the SDK's header (cmake/webview2-sdk.cmake), and wx loads the
  # engine's loader, WebView2Loader.dll, from beside the program at run time.
  target_sources(brenvik-zezo-window PRIVATE src/shell/backend_msw.cpp src/shell/webview2_check.cpp)
  target_link_libraries(brenvik-zezo-window PRIVATE webview2_headers shlwapi)
else()
  # The GTK shell names the program for the engine and talks to WebKit directly.
  # wxWidgets 3.2 is built on WebKitGTK's 4.0 API: never mix in 4.1.
  target_sources(brenvik-zezo-window PRIVATE src/shell/backend_gtk.cpp)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GTK_WEBKIT REQUIRED IMPORTED_TARGET glib-2.0 webkit2gtk-4.0)
  target_link_libraries(brenvik-zezo-window PRIVATE PkgConfig::GTK_WEBKIT zezo_font_families)
endif()
