/*
 * Runs the commands status, upload and export and turns their outcome into an exit code. run()
 * picks the command, parse() splits its arguments, and a function for the command does the work
 * and returns the code. Status and upload first ask a copy of the program that already runs, and
 * turn to the serial port in this process when that gives nothing; export reads the newest backup
 * instead of the pad. Results go to stdout, while usage, plain errors and progress go to stderr,
 * so a script can read stdout alone.
 */
#include "cli/command_line.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <variant>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "backups.h"
#include "cli/copy_requests.h"
#include "commands.h"
#include "device_discovery.h"
#include "device_listener.h"
#include "device_problem.h"
#include "layout_file_check.h"
#include "layout_files.h"
#include "layout_text.h"
#include "platform/atomic_file.h"
#include "platform/file_names.h"
#include "platform/single_instance.h"
#include "window_arguments.h"

namespace zezo::cli {

namespace {

constexpr std::string_view usage_text =
    "Usage: brenvik-zezo [COMMAND]\n"
    "With no command, opens the window.\n"
    "\n"
    "Commands:\n"
    "  status [--json]       the pad's port, or \"not connected\" and why\n"
    "  upload FILE [--json]  check FILE (an exported layout file or the pad's document)\n"
    "                        and upload it to the pad, as the Save button does\n"
    "  export FILE           write the layout the pad last confirmed from this computer\n"
    "                        to FILE as an exported layout file\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "Exit codes: 0 done, 1 usage, 2 no pad or its port could not be opened,\n"
    "3 the pad did not confirm, 4 the file was refused.\n";

// Writes by length, since a string_view need not end in a zero byte. The flush makes a progress
// text without a line break appear at once.
void print(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int usage_error(std::string_view problem) {
    print(stderr, "brenvik-zezo: " + std::string(problem) + "\n" + std::string(usage_text));
    return usage;
}

int fail(int code, std::string_view reason) {
    print(stderr, "brenvik-zezo: " + std::string(reason) + "\n");
    return code;
}

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

// After a successful parse, `file` is set for upload and export, so these commands dereference it
// without a check. It stays empty for status.
struct Parsed {
    std::string command;
    std::optional<std::filesystem::path> file;
    bool json = false;
};

// The command's arguments: its FILE where it takes one, and --json where it takes it.
std::variant<Parsed, std::string> parse(const std::vector<std::string>& arguments) {
    // The caller must have checked that there is a first argument. A returned text is the usage
    // problem; a Parsed means that the arguments fit the command.
    Parsed parsed;
    parsed.command = arguments.front();
    const bool takes_file = parsed.command == "upload" || parsed.command == "export";
    const bool takes_json = parsed.command == "status" || parsed.command == "upload";
    // After "--" nothing counts as an option, so "upload -- --json" uploads a file named "--json".
    bool options_ended = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (!options_ended && argument == "--") {
            options_ended = true;
        } else if (!options_ended && argument == "--json" && takes_json) {
            parsed.json = true;
        } else if (!options_ended && argument.starts_with("-") && argument != "-") {
            // This also catches --json for export, which does not take it. A lone "-" does not
            // come here: it goes on as a file name.
            return "unknown option " + argument + " for " + parsed.command;
        } else if (takes_file && !parsed.file) {
            // The arguments are UTF-8, which u8path reads as such whatever the system's own narrow
            // encoding is.
            parsed.file = std::filesystem::u8path(argument);
        } else {
            // Reached by a second file name, or by a plain argument to status.
            return "unexpected argument " + argument + " for " + parsed.command;
        }
    }
    if (takes_file && !parsed.file) return parsed.command + " needs a FILE";
    return parsed;
}

// The connection as the running copy's listener sees it; with no copy running, as an
// open of the pad's port finds it now: {"port", "problem"}.
nlohmann::json connection_status() {
    std::optional<std::string> answered;
    platform::SingleInstance::ask_running_copy(status_request(), [&](std::string_view line) {
        if (auto read = read_answer_line(line); read.status) answered = std::move(read.status);
    });
    // Without a status in the answer, the code below looks at the port itself, just as when no
    // copy runs.
    if (answered) return nlohmann::json::parse(*answered);

    // Both fields stay empty when no port of the pad is found, which the status command prints as
    // a bare "not connected".
    ConnectionStatus status;
    auto& ports = platform::system_serial_ports();
    if (const auto name = find_device_port(ports)) {
        const auto opened = ports.open(*name, DeviceListener::read_timeout);
        if (opened.port)
            status.port_name = *name;
        else
            status.problem = diagnose_open_failure(*name, opened);
    }
    // Going through text turns the ordered JSON into the plain kind, so both ways out of this
    // function return the same type and shape.
    return nlohmann::json::parse(connection_status_json(status).dump());
}

int status_command(const Parsed& parsed) {
    const auto status = connection_status();
    // The port's name decides both the text and the exit code; with --json a missing pad still
    // prints its object and exits with 2.
    const bool connected = status["port"].is_string();
    if (parsed.json) {
        print(stdout, status.dump() + "\n");
    } else if (connected) {
        print(stdout, status["port"].get<std::string>() + "\n");
    } else {
        std::string text = "not connected\n";
        if (status["problem"].is_object()) text += status["problem"]["detail"].get<std::string>() + "\n";
        print(stdout, text);
    }
    return connected ? done : no_pad;
}

// The upload's progress on one line of a terminal, as the Save button shows it.
class ProgressLine {
public:
    explicit ProgressLine(bool shown) : shown_(shown) {}
    // Erases the line if one was drawn, so that the message that follows starts on an empty line.
    ~ProgressLine() {
        if (!text_.empty()) print(stderr, "\r\x1b[K");
    }

    void show(const UploadProgress& progress) {
        // A total of zero would divide by zero below.
        if (!shown_ || progress.total_lines == 0) return;
        // Rounds down and stops at 100: 45 of 120 lines give 4500 / 120, shown as 37%.
        const auto percent = std::min<std::size_t>(100, progress.lines_written * 100 / progress.total_lines);
        // Rounds up to whole seconds: 2100 ms give 3099 / 1000 = 3, and 1 ms still gives 1. At
        // zero the time is left out.
        const auto seconds = (progress.time_left.count() + 999) / 1000;
        std::string text = "Uploading... " + std::to_string(percent) + "%";
        if (seconds > 0) text += " \xC2\xB7 " + std::to_string(seconds) + " s left";
        // Reports can come more often than the rounded numbers change; an equal text is not drawn
        // again.
        if (text == text_) return;
        text_ = text;
        print(stderr, "\r\x1b[K" + text);
    }

private:
    bool shown_;
    std::string text_;
};

// Tells the failures apart by their text, so the two constants must stay what the upload really
// returns. Any other failure counts as not confirmed.
int upload_exit(const std::optional<std::string>& failure) {
    if (!failure) return done;
    if (*failure == not_connected_failure || failure->starts_with(access_denied_prefix)) return no_pad;
    return not_confirmed;
}

int upload_command(const Parsed& parsed, const Surroundings& surroundings) {
    // The one place where an upload's outcome is printed. With --json a failure also goes to
    // stdout, as an object with `uploaded` false and the reason in `error`. Returns the code so
    // that callers can return it directly.
    const auto report = [&](int code, const std::optional<std::string>& error) {
        if (parsed.json)
            print(stdout, nlohmann::json{{"uploaded", code == done},
                                         {"error", error ? nlohmann::json(*error) : nlohmann::json(nullptr)}}
                                  .dump() +
                              "\n");
        else if (error)
            print(stderr, "brenvik-zezo: " + *error + "\n");
        else
            print(stdout, "Uploaded!\n");
        return code;
    };
    auto read = read_layout_file(*parsed.file, platform::system_files());
    // A file that cannot be read or does not pass the check ends here, before a running copy or
    // the port is involved.
    if (read.error) return report(refused, read.error);
    const auto checked = parse_layout_file(read.text);
    if (const auto* problem = std::get_if<LayoutFileProblem>(&checked))
        return report(refused, platform::quoted_path(*parsed.file) + ": " + problem->text);
    const auto& layout = std::get<Layout>(checked);
    // Two texts of one layout: the payload is uploaded to the pad, the stored layout is kept as
    // the backup.
    const std::string payload = payload_text(layout);
    const std::string stored_layout = layout_json(layout).dump();

    std::optional<std::string> failure;
    {
        // Lives in its own block so that the line is erased before report() prints. With stderr
        // sent to a file nothing is drawn, which keeps escape codes out of it.
        ProgressLine progress(is_terminal(stderr));
        // Set by the answer's closing line. It tells an upload that finished, well or badly, from
        // an answer that broke off.
        bool ended = false;
        const bool asked = platform::SingleInstance::ask_running_copy(upload_request(payload, stored_layout),
                                                                      [&](std::string_view line) {
                                                                          const auto read_line = read_answer_line(line);
                                                                          if (read_line.progress)
                                                                              progress.show(*read_line.progress);
                                                                          if (read_line.done) {
                                                                              ended = true;
                                                                              failure = read_line.failure;
                                                                          }
                                                                      });
        if (!asked) {
            // No copy runs: nobody else holds the port, this process takes its own turn.
            ConnectionState connection;
            WritingLock writing_lock;
            failure = upload_and_back_up(payload, stored_layout, {connection, writing_lock, surroundings.data_folder},
                                         [&](const UploadProgress& p) { progress.show(p); });
        } else if (!ended) {
            // The pad may or may not have the layout by now, so this becomes exit code 3.
            failure = "Brenvik Zezo, which was running, ended before the upload did.";
        }
    }
    return report(upload_exit(failure), failure);
}

int export_command(const Parsed& parsed, const Surroundings& surroundings) {
    auto& files = platform::system_files();
    const auto folder = backup_folder(surroundings.data_folder);
    // Without a data folder the list is empty, which ends in the same message as having no
    // backups.
    const auto backups = surroundings.data_folder.empty() ? std::vector<BackupEntry>{} : list_backups(folder, files);
    if (backups.empty()) return fail(refused, "the pad has confirmed no layout from this computer yet");
    // The list has the backup written last at the front.
    auto read = read_backup(folder, backups.front().name, files);
    if (read.error) return fail(refused, *read.error);
    // The backup holds the stored shape; it is checked like a file from the user and then written
    // in the exported form.
    const auto checked = parse_layout_file(read.text);
    if (const auto* problem = std::get_if<LayoutFileProblem>(&checked))
        return fail(refused, "the newest backup " + backups.front().name + ": " + problem->text);
    if (auto failure = platform::replace_file_atomically(*parsed.file, export_text(std::get<Layout>(checked)),
                                                         platform::MissingFolders::fail, files))
        return fail(refused, *failure);
    return done;
}

}  // namespace

// The first argument alone decides: "--background status" belongs to the window program, while
// "status --background" comes here and is refused by parse() as an unknown option.
bool is_command_line(const std::vector<std::string>& arguments) {
    return !arguments.empty() && arguments.front() != background_argument &&
           arguments.front() != from_background_argument;
}

int run(const std::vector<std::string>& arguments, const Surroundings& surroundings) {
    // front() below needs at least one argument.
    if (arguments.empty()) return usage_error("no command");
    const auto& command = arguments.front();
    // With anything after it, --help is not accepted and ends as an unknown option with exit code
    // 1; the same goes for --version.
    if (command == "--help" && arguments.size() == 1) {
        print(stdout, usage_text);
        return done;
    }
    if (command == "--version" && arguments.size() == 1) {
        print(stdout, "brenvik-zezo " + surroundings.version + "\n");
        return done;
    }
    // parse() does not check the command's name, so this must come first. It also lets the last
    // return assume export.
    if (command != "status" && command != "upload" && command != "export")
        return usage_error((command.starts_with("-") ? "unknown option " : "unknown command ") + command);
    const auto parsed = parse(arguments);
    if (const auto* problem = std::get_if<std::string>(&parsed)) return usage_error(*problem);
    const auto& valid = std::get<Parsed>(parsed);
    if (valid.command == "status") return status_command(valid);
    if (valid.command == "upload") return upload_command(valid, surroundings);
    return export_command(valid, surroundings);
}

}  // namespace zezo::cli
