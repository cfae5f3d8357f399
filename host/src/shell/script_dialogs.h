#pragma once
// The page's alert, confirm and prompt as the program's own dialogs: titled with the
// program's name and modal over its window, where the engines' stock dialogs name the
// page's address. Each backend hands its engine's script dialogs here.

#include <string>

class wxWindow;

namespace zezo::shell {

enum class ScriptDialogKind { alert, confirm, prompt };

struct ScriptDialogAnswer {
    bool accepted = false;  // OK (alert: always)
    std::string text;       // prompt: what the user entered
};

// Runs the dialog on the UI thread until the user answers.
ScriptDialogAnswer show_script_dialog(wxWindow* parent, const std::string& title, ScriptDialogKind kind,
                                      const std::string& message, const std::string& default_text = {});

}  // namespace zezo::shell
