/*
 * Builds a wxFileDialog for each of three choices, shows it modally and hands back the chosen
 * path, or nothing unless the user confirms. The public functions differ in title, filter and
 * style flags and share one helper that runs the dialog. Each takes the application's top window
 * as parent, so wxTheApp must exist by then.
 */
#include "shell/file_dialogs.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/window.h>

#include "i18n/translation.h"

namespace zezo::shell {

namespace {

// Label and pattern alternate, split by "|", which is how wxFileDialog reads a filter, so a
// translated label must not contain that character.
wxString layout_files() {
    return wxString::FromUTF8(zezo::_("Layout files (*.json)") + "|*.json|" + zezo::_("All files") + "|*");
}

std::optional<std::filesystem::path> run(wxFileDialog& dialog) {
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return std::filesystem::path(dialog.GetPath().utf8_string());
}

}  // namespace

std::optional<std::filesystem::path> choose_save_path(std::string_view suggested_name) {
    wxFileDialog dialog(wxTheApp->GetTopWindow(), wxString::FromUTF8(zezo::_("Export layout")), wxEmptyString,
                        wxString::FromUTF8(suggested_name.data(), suggested_name.size()), layout_files(),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return run(dialog);
}

std::optional<std::filesystem::path> choose_open_path() {
    wxFileDialog dialog(wxTheApp->GetTopWindow(), wxString::FromUTF8(zezo::_("Import layout")), wxEmptyString,
                        wxEmptyString, layout_files(), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return run(dialog);
}

std::optional<std::filesystem::path> choose_program_path() {
    wxFileDialog dialog(wxTheApp->GetTopWindow(), wxString::FromUTF8(zezo::_("Other program")), wxEmptyString,
                        wxEmptyString, wxFileSelectorDefaultWildcardStr, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return run(dialog);
}

}  // namespace zezo::shell
