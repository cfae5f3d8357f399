#pragma once
// brenvik-zezo's commands for scripts: status, upload and export, answered by the
// small program in front of the window program (cli/main.cpp; on Windows the console
// program and the window program itself). They need no display and start neither the
// window toolkit nor the web engine; they print nothing but their own output.

#include <filesystem>
#include <string>
#include <vector>

namespace zezo::cli {

// Exit codes.
enum Exit : int {
    done = 0,
    usage = 1,
    no_pad = 2,         // no pad, or its port could not be opened; for export, nothing confirmed yet
    not_confirmed = 3,  // the pad did not confirm the upload
    refused = 4,        // the file was refused, or could not be read or written
    interrupted = 130,  // Ctrl+C while a running instance had the upload (128 + SIGINT, as shells count it)
};

// The arguments after the program's name. The window program takes none, or its
// own first (--background, --from-background: the rest is ignored, as the login entry
// has always had it); everything else is the command line's, unknown commands and
// options included.
bool is_command_line(const std::vector<std::string>& arguments);

struct Surroundings {
    std::string version;
    std::filesystem::path data_folder;  // the page's data, the backups inside it
};

// Runs the command; returns the exit code.
int run(const std::vector<std::string>& arguments, const Surroundings& surroundings);

}  // namespace zezo::cli
