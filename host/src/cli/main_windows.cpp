// brenvik-zezo.com: the command line in a Windows console. The window program is a
// GUI program, which a console neither waits for nor lends its output to. This
// console program of the same name beside it is what a console starts for
// "brenvik-zezo" (.COM comes before .EXE): it answers the commands for scripts itself
// and hands everything else (no arguments, the window program's own) to the window
// program.

#include <windows.h>

#include <cstdlib>
#include <string>

#include "backups.h"
#include "cli/command_line.h"
#include "platform/process.h"
#include "program_names.h"

namespace {

// The console shows the commands' UTF-8 as UTF-8 while they run, and then what it
// showed before (output to a file or a pipe is bytes either way).
class Utf8Console {
public:
    Utf8Console() : previous_(GetConsoleOutputCP()) {
        if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8Console() {
        if (previous_ != 0) SetConsoleOutputCP(previous_);
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    UINT previous_;  // 0: no console
};

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = zezo::platform::program_arguments(argc, argv);
    if (!zezo::cli::is_command_line(arguments)) {
        // The window program tells of its own failures; a console start never did.
        static_cast<void>(
            zezo::platform::start_detached(zezo::platform::sibling_program(zezo::window_program), arguments));
        return EXIT_SUCCESS;
    }
    const Utf8Console console;
    return zezo::cli::run(arguments, {.version = ZEZO_VERSION, .data_folder = zezo::app_data_folder()});
}
