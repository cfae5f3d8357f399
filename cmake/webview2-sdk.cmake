# The WebView2 SDK: NuGet's Microsoft.Web.WebView2 at the version that
# packaging/windows/webview2-sdk/webview2-sdk.csproj pins, restored into the user's
# NuGet cache by scripts/bootstrap (dotnet restore, its hash checked against the lock
# file). Sets WEBVIEW2_SDK_DIR, WEBVIEW2_SDK_VERSION and WEBVIEW2_LOADER (x64), and
# defines webview2_headers, the SDK's header for the targets that include it.
# `cmake -P cmake/webview2-sdk.cmake` prints the folder.
include_guard(GLOBAL)

set(webview2_project ${CMAKE_CURRENT_LIST_DIR}/../packaging/windows/webview2-sdk)
file(READ ${webview2_project}/webview2-sdk.csproj webview2_csproj)
if(NOT webview2_csproj MATCHES "Include=\"Microsoft.Web.WebView2\" Version=\"([0-9.]+)\"")
  message(FATAL_ERROR "webview2-sdk.csproj pins no Microsoft.Web.WebView2 version")
endif()
set(WEBVIEW2_SDK_VERSION ${CMAKE_MATCH_1})

if(DEFINED ENV{NUGET_PACKAGES})
  set(nuget_packages $ENV{NUGET_PACKAGES})
elseif(CMAKE_HOST_WIN32)
  set(nuget_packages $ENV{USERPROFILE}/.nuget/packages)
else()
  set(nuget_packages $ENV{HOME}/.nuget/packages)
endif()
file(TO_CMAKE_PATH "${nuget_packages}/microsoft.web.webview2/${WEBVIEW2_SDK_VERSION}" WEBVIEW2_SDK_DIR)
if(NOT EXISTS ${WEBVIEW2_SDK_DIR}/build/native/include/WebView2.h)
  message(FATAL_ERROR "The WebView2 SDK ${WEBVIEW2_SDK_VERSION} is not in the NuGet cache (${WEBVIEW2_SDK_DIR}): "
                      "run scripts/bootstrap, or `dotnet restore --locked-mode packaging/windows/webview2-sdk`")
endif()
set(WEBVIEW2_LOADER ${WEBVIEW2_SDK_DIR}/build/native/x64/WebView2Loader.dll)

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${WEBVIEW2_SDK_DIR}")
  return()
endif()

add_library(webview2_headers INTERFACE)
target_include_directories(webview2_headers SYSTEM INTERFACE ${WEBVIEW2_SDK_DIR}/build/native/include)
if(MINGW)
  # WebView2.h includes the Windows SDK's EventToken.h, which mingw-w64 spells in lower case.
  file(WRITE ${CMAKE_BINARY_DIR}/webview2-mingw/EventToken.h "#include <eventtoken.h>\n")
  target_include_directories(webview2_headers SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/webview2-mingw)
endif()
