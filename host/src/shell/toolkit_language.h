#pragma once
// The toolkits' own texts in the language the host's texts are in, so that a dialog
// speaks one language: wx's catalog (wxstd: its stock labels and messages) and, on
// GTK, the language glibc's gettext gives GTK, whose dialogs (file chooser, print,
// message boxes) take their texts and direction from it. `language` is a catalog's
// name ("de", "pt_BR"); "" for English.

#include <string_view>

namespace zezo::shell {

// Before the toolkit starts and before any other thread runs: GTK takes its texts'
// direction as it starts, and glibc's messages and character type must be free of
// the C locale by then.
void prepare_toolkit_language(std::string_view language);

// Once the toolkit runs, and again at each change of the language.
void use_toolkit_language(std::string_view language);

}  // namespace zezo::shell
