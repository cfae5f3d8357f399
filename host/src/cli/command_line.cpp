/*
 * Runs one command given on the command line and returns its exit code. run() settles help, the
 * version and unknown commands, parse() turns the other arguments into a Parsed, and one function
 * per command does the work. Status, upload and activity first ask the running instance and read
 * its answer line by line; when none runs, status looks at the ports itself, upload takes the port
 * in this process, and activity fails. Export needs no instance, as it reads the backups on disk.
 * Upload progress goes to standard error, which keeps it out of a script's input.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "activity_text.h"
#include "backups.h"
#include "cli/instance_requests.h"
#include "cli/standard_streams.h"
#include "commands.h"
#include "device_discovery.h"
#include "device_problem.h"
#include "i18n/translation.h"
#include "layout_file_check.h"
#include "layout_files.h"
#include "layout_text.h"
#include "platform/atomic_file.h"
#include "platform/file_names.h"
#include "platform/single_instance.h"
#include "shared_state.h"
#include "upload_and_back_up.h"
#include "window_arguments.h"

namespace zezo::cli {

namespace {

// TRANSLATORS: the commands, options, FILE, "-", "--", the JSON keys and the exit
// codes stay as they are; only the words around them are translated. The text comes
// in parts, each a message of its own.
std::string usage_text() {
    return _("Usage: brenvik-zezo [COMMAND]\n"
             "With no command, opens the window.\n"
             "\n"
             "Commands:\n"
             "  status [--json]       the pad's port, or \"not connected\" and why; with --json,\n"
             "                        {\"port\", \"problem\", \"uploading\"} (true while an upload\n"
             "                        holds the port)\n"
             "  upload FILE [--json]  check FILE (an exported layout file or the pad's document)\n"
             "                        and upload it to the pad, as the Save button does\n"
             "  export FILE           write the layout the pad last confirmed from this computer\n"
             "                        to FILE as an exported layout file\n") +
           _("  activity [--follow] [--json]\n"
             "                        what the running instance saw: the pad's lines and what\n"
             "                        they started, connections, uploads; --follow prints each\n"
             "                        new event as it happens\n") +
           _("  -h, --help            show this text (also after a command)\n"
             "  --version             show the version\n"
             "\n"
             "FILE \"-\" is standard input for upload and standard output for export.\n"
             "\"--\" ends the options: what follows is FILE, even when it starts with \"-\".\n"
             "With --json, one JSON object on standard output, whatever the outcome:\n"
             "status {\"port\", \"problem\", \"uploading\"}, upload {\"uploaded\", \"error\"},\n"
             "activity {\"events\", \"error\"} (with --follow one event a line).\n") +
           _("\n"
             "Exit codes: 0 done, 1 usage, 2 no pad or its port could not be opened\n"
             "(export: nothing confirmed yet; activity: no instance runs), 3 the pad did\n"
             "not confirm, 4 the file was refused, or could not be read or written,\n"
             "130 interrupted.\n");
}

// The messages' one style: a capital first and a full stop last, also for the texts
// of the system and of the checks that the window shows as they are.
std::string sentence(std::string text) {
    // Only an ASCII letter is raised, so a text that starts with a quote, a digit or a multi-byte
    // character keeps its start: "no such file" becomes "No such file."
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    // TRANSLATORS: the full stop a message of the command line ends with, "。" in Japanese.
    const auto stop = pgettext("sentence end", ".");
    // The plain marks are tested beside the translated one, because an English reason from the
    // system can appear under a Japanese catalog and would otherwise end in two stops.
    const bool ended = std::ranges::any_of(std::initializer_list<std::string_view>{".", "!", "?", stop},
                                           [&](std::string_view end) { return text.ends_with(end); });
    // An empty text stays empty rather than becoming a lone full stop.
    if (!text.empty() && !ended) text += stop;
    return text;
}

// Writes by length, since a string_view need not end in a null, and flushes each time: a reader of
// a pipe gets every followed event at once, and the progress line shows although it has no line
// break.
void print(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int usage_error(std::string problem) {
    print(stderr, "brenvik-zezo: " + sentence(std::move(problem)) + "\n" + usage_text());
    return usage;
}

// Hands the code back so that a command can give its reason and return in one statement. The
// reason has to be translated already; only its first letter and its end are touched here.
int fail(int code, std::string reason) {
    print(stderr, "brenvik-zezo: " + sentence(std::move(reason)) + "\n");
    return code;
}

bool is_help(std::string_view argument) { return argument == "-h" || argument == "--help"; }

// FILE "-": standard input for upload, standard output for export.
bool is_standard_stream(const std::filesystem::path& file) { return file == "-"; }

// What parse() found. After a success `file` is set for upload and export, which use it without
// testing, and `json` and `follow` can be true only for commands that take them.
struct Parsed {
    std::string command;
    std::optional<std::filesystem::path> file;
    bool json = false;
    bool follow = false;
};

// The command's arguments: its FILE where it takes one, and --json where it takes it.
Result<Parsed> parse(const std::vector<std::string>& arguments) {
    Parsed parsed;
    // Needs at least one argument; run() has checked that, and that the command is one of the four
    // known ones.
    parsed.command = arguments.front();
    const bool takes_file = parsed.command == "upload" || parsed.command == "export";
    const bool takes_json = parsed.command == "status" || parsed.command == "upload" || parsed.command == "activity";
    const bool takes_follow = parsed.command == "activity";
    bool options_ended = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        // Only the first "--" ends the options. After it "--json" is a file name, and so is a
        // second "--".
        if (!options_ended && argument == "--") {
            options_ended = true;
        } else if (!options_ended && argument == "--json" && takes_json) {
            parsed.json = true;
        } else if (!options_ended && argument == "--follow" && takes_follow) {
            parsed.follow = true;
        } else if (!options_ended && argument.starts_with("-") && argument != "-") {
            // A lone "-" is no option and goes on to be taken as FILE. An option the command does
            // not take ends here too, such as --json after export.
            return Failure{format(_("Unknown option \"{option}\" for {command}"),
                                  {{"option", argument}, {"command", parsed.command}})};
        } else if (takes_file && !parsed.file) {
            // Reads the bytes as UTF-8; a path built straight from the string would go through the
            // system's code page on Windows. A second FILE fails the test above and is reported as
            // unexpected.
            parsed.file = std::filesystem::u8path(argument);
        } else {
            return Failure{format(_("Unexpected argument \"{argument}\" for {command}"),
                                  {{"argument", argument}, {"command", parsed.command}})};
        }
    }
    // Tested after the loop because options may stand before FILE, as in "upload --json
    // layout.json".
    if (takes_file && !parsed.file)
        return Failure{format(_("Missing FILE for {command}"), {{"command", parsed.command}})};
    return parsed;
}

// The connection as the running instance's listener sees it; with no instance running, as the
// pad's port would open now, told without opening it (which would discard a line the
// pad sent meanwhile): {"port", "problem"}.
nlohmann::json connection_status() {
    // Stays empty when no instance runs, and also when one answers without a status; both lead to
    // the look at the ports below.
    std::optional<std::string> answered;
    platform::SingleInstance::ask_running_instance(status_request(), [&](std::string_view line) {
        if (auto read = read_answer_line(line); read.status) answered = std::move(read.status);
    });
    if (answered) return nlohmann::json::parse(*answered);

    ConnectionStatus status;
    auto& ports = platform::system_serial_ports();
    if (const auto name = find_device_port(ports)) {
        // A port that was found but has an obstacle is reported as a problem without a port name,
        // so the command counts it as not connected. When no port is found, the status stays as it
        // was constructed.
        if (const auto obstacle = ports.obstacle(*name))
            status.problem = diagnose_open_failure(*name, *obstacle);
        else
            status.port_name = *name;
    }
    // Goes through text so that both ways return the same kind of value, which status_command then
    // edits.
    return nlohmann::json::parse(connection_status_json(status).dump());
}

// The problem's detail is the core's English, what --json gives; its text, the words in
// the user's language (an instance of a version before them sends none).
std::string problem_words(const nlohmann::json& problem) {
    // Expects an object, which status_command tests first. With neither "text" nor "detail" the
    // result is empty.
    const auto text = problem.find("text");
    return text != problem.end() && text->is_string() ? text->get<std::string>() : problem.value("detail", "");
}

int status_command(const Parsed& parsed) {
    auto status = connection_status();
    // Without an instance the status may carry no such key; the default gives --json its three
    // keys either way.
    status["uploading"] = status.value("uploading", false);
    // Indexing adds a null for a missing key, so an absent port reads as not connected.
    const bool connected = status["port"].is_string();
    auto& problem = status["problem"];
    if (parsed.json) {
        // The words in the user's language are dropped, since JSON output stays English.
        if (problem.is_object()) problem.erase("text");
        print(stdout, status.dump() + "\n");
    } else if (connected) {
        print(stdout, status["port"].get<std::string>() + "\n");
    } else {
        std::string text = _("not connected") + "\n";
        if (problem.is_object()) text += problem_words(problem) + "\n";
        print(stdout, text);
    }
    return connected ? done : no_pad;
}

// The upload's progress on one line of a terminal, as the Save button shows it.
class ProgressLine {
public:
    explicit ProgressLine(bool shown) : shown_(shown) {}
    // Wipes the line only if one was drawn. upload_command lets the object go before it reports,
    // so the outcome starts on an empty line.
    ~ProgressLine() {
        if (!text_.empty()) print(stderr, "\r\x1b[K");
    }

    void show(const UploadProgress& progress) {
        // A total of zero lines would divide by zero below.
        if (!shown_ || progress.total_lines == 0) return;
        // Whole percent, rounded down and capped: 45 of 200 lines give 4500 / 200 = 22.
        const auto percent = std::min<std::size_t>(100, progress.lines_written * 100 / progress.total_lines);
        // Milliseconds rounded up to seconds: 1200 becomes 2199 / 1000 = 2. Only when no time is
        // left does it reach 0, and the text then leaves the seconds out.
        const auto seconds = (progress.time_left.count() + 999) / 1000;
        const auto count = static_cast<unsigned long>(seconds);
        std::string text = seconds > 0
                               ? format(ngettext("Uploading... {percent}% · {seconds} s left",
                                                 "Uploading... {percent}% · {seconds} s left", count),
                                        {{"percent", std::to_string(percent)}, {"seconds", std::to_string(seconds)}})
                               : format(_("Uploading... {percent}%"), {{"percent", std::to_string(percent)}});
        // Progress can come more often than the text changes; an equal text is not drawn again.
        if (text == text_) return;
        text_ = text;
        print(stderr, "\r\x1b[K" + text);
    }

private:
    bool shown_;
    std::string text_;
};

// These texts are only marked for translation here and stay English in the outcome, because
// upload_failure_text finds them by exact comparison and --json prints them as they are.
constexpr std::string_view ended_before_upload = N_("Brenvik Zezo, which was running, ended before the upload did.");
constexpr std::string_view silent_during_upload =
    N_("no word from Brenvik Zezo for 120 s: the upload had begun, and Brenvik Zezo, which is running, sees it to "
       "its end (it keeps the backup once the pad confirms).");
constexpr std::string_view interrupted_during_upload =
    N_("interrupted: the upload had begun, and Brenvik Zezo, which is running, sees it to its end (it keeps the "
       "backup once the pad confirms).");
constexpr std::string_view gave_up_before_upload =
    N_("gave up after 120 s waiting for the pad's port: the upload was withdrawn before it began; nothing was sent.");
constexpr std::string_view interrupted_before_upload =
    N_("interrupted: the upload was withdrawn before it began; nothing was sent.");

// The upload's failures are the core's English words (also what --json gives); the
// ones it has are told in the user's language, a fault's detail as the system said it.
std::string upload_failure_text(const std::string& failure) {
    // A failure is known by its exact words: if the wording changes where it is made but not here,
    // it is still shown, only untranslated.
    for (const auto known :
         {not_connected_failure, std::string_view("Macropad did not confirm save."), ended_before_upload,
          silent_during_upload, interrupted_during_upload, gave_up_before_upload, interrupted_before_upload})
        if (failure == known) return _(known);
    // The prefix is cut off and put back translated, while the rest stays in the system's words.
    // "Write Error: broken pipe", for example, keeps "broken pipe" as its detail.
    if (failure.starts_with(access_denied_prefix))
        return format(_("Access Denied: {detail}"), {{"detail", failure.substr(access_denied_prefix.size())}});
    constexpr std::string_view write_error = "Write Error: ";
    if (failure.starts_with(write_error))
        return format(_("Write Error: {detail}"), {{"detail", failure.substr(write_error.size())}});
    return failure;
}

// The failure carries no code, so its words decide: a missing or inaccessible pad gives no_pad,
// and any other failure, a withdrawn upload included, gives not_confirmed.
int upload_exit(const Result<void>& upload) {
    if (upload) return done;
    if (upload.error() == not_connected_failure || upload.error().starts_with(access_denied_prefix)) return no_pad;
    return not_confirmed;
}

// Keeps an interruption apart from the outcome, because it has an exit code of its own that
// upload_exit cannot tell from the failure's words.
struct InstanceUpload {
    UploadOutcome outcome;
    bool interrupted = false;
};

// An upload in the running instance's turn at the port; nothing when no instance runs. An instance
// that ends before the frame began (it became the other program of the pair) is
// asked again: the next program, or no instance, takes the upload.
std::optional<InstanceUpload> upload_through_running_instance(const std::string& payload,
                                                              const std::string& stored_layout,
                                                              ProgressLine& progress) {
    constexpr int attempts = 5;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Both start afresh with each attempt, as they describe one conversation with one
        // instance.
        bool began = false;
        bool ended = false;
        InstanceUpload outcome;
        const auto end = platform::SingleInstance::ask_running_instance(
            upload_request(payload, stored_layout),
            [&](std::string_view line) {
                auto read = read_answer_line(line);
                if (read.progress) {
                    // Progress is the sign that the upload has begun. From then on it is not asked
                    // for again, since a repeat could send the layout twice.
                    began = true;
                    progress.show(*read.progress);
                }
                if (read.ended) {
                    ended = true;
                    outcome.outcome = std::move(*read.ended);
                }
            },
            platform::OnInterrupt::withdraw);
        // Tells the caller to upload from its own process.
        if (end == platform::AskEnd::unreachable) return std::nullopt;
        // Tested before the ways a conversation can break off: once the outcome has arrived, it
        // counts however the channel closed.
        if (ended) return outcome;
        if (end == platform::AskEnd::closed) {
            if (!began) continue;
            outcome.outcome.upload = Failure{std::string(ended_before_upload)};
            return outcome;
        }
        // After the cases above, an end other than gave_up is taken as an interruption. Together
        // with `began` this picks one of four texts: once begun, the instance finishes the upload;
        // before that, it was withdrawn.
        const bool gave_up = end == platform::AskEnd::gave_up;
        outcome.interrupted = !gave_up;
        outcome.outcome.upload =
            Failure{std::string(began     ? (gave_up ? silent_during_upload : interrupted_during_upload)
                                : gave_up ? gave_up_before_upload
                                          : interrupted_before_upload)};
        return outcome;
    }
    // Reached when every attempt was closed before its upload began.
    return InstanceUpload{{Failure{std::string(ended_before_upload)}, {}}, false};
}

int upload_command(const Parsed& parsed, const Surroundings& surroundings) {
    // A confirmed upload whose backup could not be written still exits 0 (the pad has
    // the layout); standard error, or `backupError` in JSON, says that none was kept.
    const auto report = [&](const UploadOutcome& outcome) {
        const int code = upload_exit(outcome.upload);
        if (parsed.json) {
            // "uploaded" follows the exit code, and "error" is null after a success. "backupError"
            // is added only when the backup failed, so its absence means there is nothing to
            // report about it.
            nlohmann::json answer{
                {"uploaded", code == done},
                {"error", outcome.upload ? nlohmann::json(nullptr) : nlohmann::json(sentence(outcome.upload.error()))}};
            if (!outcome.backup) answer["backupError"] = outcome.backup.error();
            print(stdout, answer.dump() + "\n");
        } else if (!outcome.upload) {
            print(stderr, "brenvik-zezo: " + sentence(upload_failure_text(outcome.upload.error())) + "\n");
        } else {
            print(stdout, _("Uploaded!") + "\n");
            if (!outcome.backup)
                print(stderr, "brenvik-zezo: " +
                                  format(_("The pad confirmed the layout, but no backup of it was kept: {reason}"),
                                         {{"reason", outcome.backup.error()}}) +
                                  "\n");
        }
        return code;
    };
    // For a file that cannot be read or is no valid layout: it is turned down before an instance
    // or the port is approached, so nothing reaches the pad.
    const auto refuse = [&](std::string reason) -> int {
        if (!parsed.json) return fail(refused, std::move(reason));
        print(stdout, nlohmann::json{{"uploaded", false}, {"error", sentence(std::move(reason))}}.dump() + "\n");
        return refused;
    };
    const bool from_input = is_standard_stream(*parsed.file);
    // TRANSLATORS: where the upload's file comes from with FILE "-"; a message starts with it.
    const std::string source = from_input ? _("standard input") : platform::quoted_path(*parsed.file);
    // Standard input is read up to the size limit of a layout file, and both ways give the same
    // kind of result, so the checks below need not know the source.
    const auto read = from_input ? layout_file_text(read_standard_input(max_layout_file_bytes), source)
                                 : read_layout_file(*parsed.file, platform::system_files());
    if (!read) return refuse(read.error());
    const auto layout = parse_layout_file(*read);
    if (!layout) return refuse(source + ": " + layout.error());
    // Both texts are built from the checked layout rather than from the file's own bytes: the
    // payload is for the pad, the stored layout for the backup.
    const std::string payload = payload_text(*layout);
    const std::string stored_layout = layout_json(*layout).dump();

    std::optional<InstanceUpload> upload;
    {
        // Lives only in this block, so the progress line is gone before a message is printed, and
        // is drawn only when standard error is a terminal.
        ProgressLine progress(is_terminal(stderr));
        upload = upload_through_running_instance(payload, stored_layout, progress);
        if (!upload) {
            // No instance runs: nobody else holds the port, this process takes its own turn.
            ConnectionState connection;
            WritingLock writing_lock;
            upload = InstanceUpload{upload_and_back_up(payload, backup_in(surroundings.data_folder, stored_layout),
                                                       {connection, writing_lock, platform::system_serial_ports(),
                                                        platform::system_clock(), platform::system_files()},
                                                       [&](const UploadProgress& p) { progress.show(p); })};
        }
    }
    // Comes before report(), whose exit codes know no interruption.
    if (upload->interrupted) return fail(interrupted, upload_failure_text(upload->outcome.upload.error()));
    return report(upload->outcome);
}

constexpr std::string_view no_running_instance =
    N_("Brenvik Zezo is not running: its activity is kept in the running program's memory only");

// The running instance's activity, oldest first; with --follow each event as it comes,
// also across the instance's switch to the other program, until it ends or Ctrl+C.
int activity_command(const Parsed& parsed) {
    // The highest revision shown so far. Each request passes it on, so that an instance asked
    // later can continue from there instead of starting over.
    std::uint64_t since = 0;
    // Whether any line has ever come, which tells an instance that has gone from one that never
    // ran.
    bool reached = false;
    auto listed = nlohmann::ordered_json::array();
    const auto show = [&](const ActivityEvent& event) {
        // An event without a revision counts as 0 and leaves the mark where it was.
        since = std::max(since, event.value("revision", std::uint64_t{0}));
        if (!parsed.json)
            print(stdout, event_line(event) + "\n");
        else if (parsed.follow)
            print(stdout, event.dump() + "\n");
        else
            listed.push_back(event);
    };
    // An instance that becomes the other program closes the channel; the next one goes on.
    constexpr int attempts = 5;
    // Counts the requests in a row that brought no line. One line sets it back to 0, so following
    // can outlast any number of switches, while five silent requests together end the loop.
    for (int misses = 0; misses < attempts;) {
        bool ended = false;
        bool heard = false;
        const auto end = platform::SingleInstance::ask_running_instance(activity_request(parsed.follow, since),
                                                                        [&](std::string_view line) {
                                                                            const auto read = read_answer_line(line);
                                                                            reached = heard = true;
                                                                            if (read.event) show(*read.event);
                                                                            if (read.activity_end) ended = true;
                                                                        });
        misses = heard ? 0 : misses + 1;
        // Only the explicit end mark makes the list complete. A channel that merely closes leads
        // to another request from `since` on, and its events join those already listed.
        if (ended) {
            if (parsed.json)
                print(stdout, nlohmann::ordered_json{{"events", listed}, {"error", nullptr}}.dump() + "\n");
            return done;
        }
        // With nothing heard so far, no instance runs and waiting is pointless. Once one has
        // answered, being unreachable may just be the gap between the two programs.
        if (end == platform::AskEnd::unreachable && !reached) break;
        if (end == platform::AskEnd::closed || end == platform::AskEnd::unreachable) {
            // Between the two programs of the pair, the claim is briefly nobody's.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        break;
    }
    // An instance had answered and then went away, so saying that none was running would mislead.
    if (reached && parsed.follow) return fail(no_pad, _("Brenvik Zezo is no longer running"));
    // "events" is null here, which sets a failure apart from an instance that has seen nothing and
    // gives an empty list.
    if (parsed.json) {
        print(
            stdout,
            nlohmann::ordered_json{{"events", nullptr}, {"error", sentence(std::string(no_running_instance))}}.dump() +
                "\n");
        return no_pad;
    }
    return fail(no_pad, _(no_running_instance));
}

int export_command(const Parsed& parsed, const Surroundings& surroundings) {
    auto& files = platform::system_files();
    const auto folder = backup_folder(surroundings.data_folder);
    // The folder is empty when the system has none; "backups" would then be a relative path and
    // the search would run in the current directory.
    const auto backups = surroundings.data_folder.empty() ? std::vector<BackupEntry>{} : list_backups(folder, files);
    if (backups.empty()) return fail(no_pad, _("The pad has confirmed no layout from this computer yet"));
    // The list is newest first and leaves out unreadable files, so its front is the newest usable
    // backup. It holds no text, hence the second read, which can still fail if the file has gone
    // meanwhile.
    const auto read = read_backup(folder, backups.front().name, files);
    if (!read) return fail(refused, read.error());
    const auto layout = parse_layout_file(*read);
    if (!layout)
        return fail(refused, format(_("The newest backup {name}: {problem}"),
                                    {{"name", backups.front().name}, {"problem", layout.error()}}));
    // A backup holds the stored form of a layout, so it is parsed and written out anew as an
    // exported file instead of being copied.
    const auto text = export_text(*layout);
    if (is_standard_stream(*parsed.file)) {
        if (auto written = write_standard_output(text); !written)
            return fail(refused, format(_("Cannot write standard output: {reason}"), {{"reason", written.error()}}));
        return done;
    }
    if (auto written = platform::replace_file_atomically(*parsed.file, text, platform::MissingFolders::fail, files);
        !written)
        return fail(refused, written.error());
    return done;
}

}  // namespace

// Looks at the first argument alone. Anything but the two arguments of the background mode counts
// as a command, so a misspelt one gets a usage error from run() instead of a window.
bool is_command_line(const std::vector<std::string>& arguments) {
    return !arguments.empty() && arguments.front() != background_argument &&
           arguments.front() != from_background_argument;
}

int run(const std::vector<std::string>& arguments, const Surroundings& surroundings) {
    if (arguments.empty()) return usage_error(_("No command"));
    const auto& command = arguments.front();
    const auto help_asked = [&] {
        // Stops at "--", so "upload -- -h" uploads a file named "-h".
        const auto options_end = std::find(arguments.begin(), arguments.end(), "--");
        return std::any_of(arguments.begin(), options_end, is_help);
    };
    if (is_help(command)) {
        print(stdout, usage_text());
        return done;
    }
    if (command == "--version") {
        // Takes nothing after it, not even --help.
        if (arguments.size() > 1)
            return usage_error(format(_("Unexpected argument \"{argument}\" for {command}"),
                                      {{"argument", arguments[1]}, {"command", "--version"}}));
        print(stdout, "brenvik-zezo " + surroundings.version + "\n");
        return done;
    }
    // Unknown commands are refused before help is looked for, so an unknown word followed by
    // --help is still an error.
    if (command != "status" && command != "upload" && command != "export" && command != "activity")
        return usage_error(command.starts_with("-")
                               ? format(_("Unknown option \"{option}\""), {{"option", command}})
                               : format(_("Unknown command \"{command}\""), {{"command", command}}));
    // Comes before parse(), which would answer "upload --help" with an unknown option.
    if (help_asked()) {
        print(stdout, usage_text());
        return done;
    }
    const auto parsed = parse(arguments);
    if (!parsed) return usage_error(parsed.error());
    const auto& valid = *parsed;
    // JSON is for scripts: every text in it, the core's included, stays English.
    if (valid.json) i18n::use_catalog(std::nullopt);
    if (valid.command == "status") return status_command(valid);
    if (valid.command == "upload") return upload_command(valid, surroundings);
    if (valid.command == "activity") return activity_command(valid);
    // Only export is left, as the check above lets four commands through. A new command needs a
    // place in that check, in parse() and before this line.
    return export_command(valid, surroundings);
}

}  // namespace zezo::cli
