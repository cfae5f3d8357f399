// brenvik-zezo on Linux: what the user, the menu entry, scripts and the login entry
// start. The commands for scripts and a second start (the running instance shows its
// window) are answered here with the core alone, so neither pays for loading the
// window toolkit and the web engine. A start that is to run the program takes the
// single-instance claim and becomes the window program (at login the background
// program) with it: one exec, the claim passing on as it does between those two.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backups.h"
#include "cli/command_line.h"
#include "i18n/languages.h"
#include "i18n/translation.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "program_names.h"
#include "window_arguments.h"

int main(int argc, char** argv) {
    zezo::i18n::use_saved_language();
    const auto arguments = zezo::platform::program_arguments(argc, argv);
    if (zezo::cli::is_command_line(arguments))
        return zezo::cli::run(arguments, {.version = ZEZO_VERSION, .data_folder = zezo::app_data_folder()});

    const bool in_background = zezo::has_window_argument(arguments, zezo::background_argument);
    auto instance = zezo::platform::SingleInstance::claim(in_background ? zezo::platform::StartRequest::keep_running
                                                                        : zezo::platform::StartRequest::show_window);
    if (!instance) return EXIT_SUCCESS;
    // Without the background program beside us, the window program is asked for the
    // background too: it opens the window instead.
    if (in_background) instance->continue_as(zezo::platform::sibling_program(zezo::background_program), {});
    const auto window = zezo::platform::sibling_program(zezo::window_program);
    instance->continue_as(window, arguments);
    // TRANSLATORS: {program} is the window program's path, {reason} the system's words.
    const auto message = zezo::format(zezo::_("{program} could not be started: {reason}."),
                                      {{"program", window}, {"reason", std::strerror(errno)}});
    std::fprintf(stderr, "brenvik-zezo: %s\n", message.c_str());
    return EXIT_FAILURE;
}
