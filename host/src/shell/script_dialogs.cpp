/*
 * Maps each kind of script dialog to a modal wx dialog and turns the button pressed into an
 * answer. The call blocks until the dialog closes, and the default text matters to a prompt alone.
 */
#include "shell/script_dialogs.h"

#include <wx/msgdlg.h>
#include <wx/textdlg.h>

namespace zezo::shell {

ScriptDialogAnswer show_script_dialog(wxWindow* parent, const std::string& title, ScriptDialogKind kind,
                                      const std::string& message, const std::string& default_text) {
    const auto caption = wxString::FromUTF8(title);
    const auto text = wxString::FromUTF8(message);
    switch (kind) {
    case ScriptDialogKind::alert: {
        wxMessageDialog dialog(parent, text, caption, wxOK | wxICON_INFORMATION);
        dialog.ShowModal();
        return {.accepted = true, .text = {}};
    }
    case ScriptDialogKind::confirm: {
        wxMessageDialog dialog(parent, text, caption, wxOK | wxCANCEL | wxICON_QUESTION);
        return {.accepted = dialog.ShowModal() == wxID_OK, .text = {}};
    }
    case ScriptDialogKind::prompt: {
        wxTextEntryDialog dialog(parent, text, caption, wxString::FromUTF8(default_text));
        // Cancelling gives accepted = false, which tells it apart from confirming an empty entry.
        if (dialog.ShowModal() != wxID_OK) return {};
        return {.accepted = true, .text = dialog.GetValue().utf8_string()};
    }
    }
    // Reached only by a value outside the enumeration; it counts as not accepted.
    return {};
}

}  // namespace zezo::shell
