#pragma once
// Serves the packed page files under the application's own origin.

#include <wx/webview.h>

namespace zezo::shell {

class PageSchemeHandler : public wxWebViewHandler {
public:
    static constexpr const char* scheme = "app";
    static constexpr const char* origin = "app://localhost/";

    PageSchemeHandler() : wxWebViewHandler(scheme) {}
    wxFSFile* GetFile(const wxString& uri) override;
};

}  // namespace zezo::shell
