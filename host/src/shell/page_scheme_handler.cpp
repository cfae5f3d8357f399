#include "shell/page_scheme_handler.h"

#include <map>
#include <string>

#include <wx/filesys.h>
#include <wx/mstream.h>

#include "shell/packed_files.h"

namespace zezo::shell {

namespace {

// Unpacked once, then kept for the life of the process: the streams handed to the
// web view point into these bytes.
const std::string* unpacked_page_file(std::string_view name) {
    static std::map<std::string_view, std::string> cache;
    if (auto found = cache.find(name); found != cache.end()) return &found->second;
    const PackedFile* file = find_packed_file(page_files(), name);
    if (!file) return nullptr;
    auto bytes = unpack(*file);
    if (!bytes) return nullptr;
    // The key is the packed file's own name, since the view passed in points into the caller's
    // local string. Map nodes do not move, so earlier pointers stay valid as files are added.
    return &cache.emplace(file->name, std::move(*bytes)).first->second;
}

}  // namespace

wxFSFile* PageSchemeHandler::GetFile(const wxString& uri) {
    std::string path = uri.utf8_string();
    if (path.rfind(origin, 0) != 0) return nullptr;
    path.erase(0, std::char_traits<char>::length(origin));
    path = path.substr(0, path.find_first_of("?#"));

    const std::string* bytes = unpacked_page_file(path);
    if (!bytes) return nullptr;
    const auto mime = find_packed_file(page_files(), path)->mime_type;
    return new wxFSFile(new wxMemoryInputStream(bytes->data(), bytes->size()), uri,
                        wxString::FromUTF8(mime.data(), mime.size()), wxString(), wxDateTime::Now());
}

}  // namespace zezo::shell
