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
# The page packed into FOLDER/packed_page.cpp, bundled in FOLDER with the catalogs of
# po/LINGUAS imported before the page's entry, and one language more for each PO file
# given after FOLDER (the tests' variant of the window adds one this way).
function(add_packed_page folder)
  set(more_po_files ${ARGN})
  set(tools ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tools)
  file(GLOB page_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.js ${PROJECT_SOURCE_DIR}/src/*.css)
  file(GLOB po_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
  add_custom_command(
    OUTPUT ${folder}/page_catalogs.js
    COMMAND ${NODE_EXECUTABLE} ${tools}/page_catalogs.mjs ${PROJECT_SOURCE_DIR}/po
            ${PROJECT_SOURCE_DIR}/src/translation.js ${folder}/page_catalogs.js ${more_po_files}
    DEPENDS ${tools}/page_catalogs.mjs ${po_files} ${PROJECT_SOURCE_DIR}/po/brenvik-zezo.pot ${PROJECT_SOURCE_DIR}/po/LINGUAS
            ${more_po_files}
    COMMENT "Building the page's catalogs")
  file(CONFIGURE OUTPUT ${folder}/entry.js
       CONTENT "import \"./page_catalogs.js\";\nimport \"${PROJECT_SOURCE_DIR}/src/main.js\";\n")
  add_custom_command(
    OUTPUT ${folder}/main.js ${folder}/styles.css
    COMMAND ${ESBUILD_EXECUTABLE} ${folder}/entry.js --bundle --minify --format=iife --target=es2022 --charset=utf8
            --log-level=warning --outfile=${folder}/main.js
    COMMAND ${ESBUILD_EXECUTABLE} styles.css --bundle --minify --target=es2022 --log-level=warning --outfile=${folder}/styles.css
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/src
    DEPENDS ${page_sources} ${folder}/entry.js ${folder}/page_catalogs.js
    COMMENT "Bundling the page")
  add_custom_command(
    OUTPUT ${folder}/packed_page.cpp
    COMMAND pack_files ${folder}/packed_page.cpp page_files
            index.html=${PROJECT_SOURCE_DIR}/src/index.html main.js=${folder}/main.js styles.css=${folder}/styles.css
    DEPENDS pack_files ${PROJECT_SOURCE_DIR}/src/index.html ${folder}/main.js ${folder}/styles.css
    COMMENT "Packing the page")
endfunction()
add_packed_page(${CMAKE_CURRENT_BINARY_DIR}/page)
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
# All of it but the page is a library of objects, which the tests' variant of the
# window (tests/e2e) links with a page of its own.
add_library(zezo_window OBJECT
  src/main.cpp src/shell/application.cpp src/shell/file_dialogs.cpp src/shell/script_dialogs.cpp
  src/shell/page_scheme_handler.cpp src/shell/toolkit_language.cpp ${CMAKE_CURRENT_BINARY_DIR}/packed_icon.cpp)
target_link_libraries(zezo_window PUBLIC zezo_shell_core ${wxWidgets_LIBRARIES})
# Our own _() names the program's catalog; wx's macro of that name would take its own.
target_compile_definitions(zezo_window PRIVATE ZEZO_VERSION="${PROJECT_VERSION}" WXINTL_NO_GETTEXT_MACRO)
add_executable(brenvik-zezo-window WIN32 ${CMAKE_CURRENT_BINARY_DIR}/page/packed_page.cpp)
target_link_libraries(brenvik-zezo-window PRIVATE zezo_window)
if(WIN32)
  set_target_properties(brenvik-zezo-window PROPERTIES OUTPUT_NAME brenvik-zezo)
  # Edge WebView2, from wxWidgets built with its Edge backend; the backend talks to the
  # engine through the SDK's header (cmake/webview2-sdk.cmake), and wx loads the
  # engine's loader, WebView2Loader.dll, from beside the program at run time.
  target_sources(zezo_window PRIVATE src/shell/backend_msw.cpp src/shell/webview2_check.cpp)
  target_link_libraries(zezo_window PUBLIC webview2_headers shlwapi)
else()
  # The GTK shell names the program for the engine and talks to WebKit directly.
  # wxWidgets 3.2 is built on WebKitGTK's 4.0 API: never mix in 4.1.
  target_sources(zezo_window PRIVATE src/shell/backend_gtk.cpp)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GTK_WEBKIT REQUIRED IMPORTED_TARGET glib-2.0 webkit2gtk-4.0)
  target_link_libraries(zezo_window PUBLIC PkgConfig::GTK_WEBKIT zezo_font_families)
endif()
