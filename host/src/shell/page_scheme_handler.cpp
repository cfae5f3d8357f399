/*
 * Answers the web view's requests with the packed page files; a null result means no file for that
 * URI.
 */
#include "shell/page_scheme_handler.h"

#include <wx/filesys.h>
#include <wx/mstream.h>

#include "shell/packed_files.h"
#include "shell/served_page.h"

namespace zezo::shell {

wxFSFile* PageSchemeHandler::GetFile(const wxString& uri) {
    const auto file = serve_page_file(page_files(), origin, uri.utf8_string());
    if (!file) return nullptr;
    // The stream reads the bytes in place, so it depends on serve_page_file keeping them.
    return new wxFSFile(new wxMemoryInputStream(file->bytes.data(), file->bytes.size()), uri,
                        wxString::FromUTF8(file->mime_type.data(), file->mime_type.size()), wxString(),
                        wxDateTime::Now());
}

}  // namespace zezo::shell
