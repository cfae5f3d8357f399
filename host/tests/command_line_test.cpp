// The commands for scripts as a script meets them: the argument lines, what each
// prints on which stream, and its exit code. A running instance is played by the test
// over the real single-instance channel, so no serial port of the machine is touched.

#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backups.h"
#include "cli/instance_requests.h"
#include "i18n/translation.h"
#include "layout_file_check.h"
#include "layout_text.h"
#include "mo_file.h"
#include "platform/single_instance.h"
#include "result_testing.h"
#include "scoped_environment.h"

namespace zezo::cli {
namespace {

namespace fs = std::filesystem;
using testing::ScopedVariable;
using testing::ScopedWorkingDirectory;
using testing::TempFolder;

// Exit code and both streams are compared as one value, so a test that expects text on one stream
// also proves that the other stayed empty.
struct Outcome {
    int code;
    std::string out;
    std::string err;

    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it for failed comparisons.
// PrintToString quotes and escapes the texts, which makes line ends and control bytes visible.
void PrintTo(const Outcome& outcome, std::ostream* os) {
    *os << "{" << outcome.code << ", " << ::testing::PrintToString(outcome.out) << ", "
        << ::testing::PrintToString(outcome.err) << "}";
}

// A descriptor of this process pointed elsewhere while the command runs.
class Redirected {
public:
    // The duplicate keeps the original target open while `fd` points elsewhere. `to` stays the
    // caller's to close.
    Redirected(int fd, int to) : fd_(fd), saved_(::dup(fd)) { ::dup2(to, fd); }
    // Pointing `fd` back comes first, as the saved duplicate is the only way to the original
    // target. Closing it afterwards keeps repeated runs from using up descriptors.
    ~Redirected() {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    Redirected(const Redirected&) = delete;
    Redirected& operator=(const Redirected&) = delete;

private:
    int fd_;
    int saved_;
};

// A layout file's text: the blank slate with `entries` placed at {layer, key}.
std::string layout_file(const std::vector<std::tuple<int, int, nlohmann::json>>& entries = {}) {
    // The ordered kind keeps keys as they were inserted, so the text runs through the layers and
    // keys in number order.
    nlohmann::ordered_json file;
    for (int layer = 0; layer < 9; ++layer)
        for (int key = 0; key < 9; ++key)
            file[std::to_string(layer)][std::to_string(key)] = {{"type", "empty"}, {"value", ""}, {"appName", ""}};
    // The given entries replace blank ones that already exist, so the file keeps its 81 entries
    // and their order. An entry is not checked here, which lets tests build files that the check
    // refuses.
    for (const auto& [layer, key, entry] : entries) file[std::to_string(layer)][std::to_string(key)] = entry;
    return file.dump(2) + "\n";
}

// Binds the first and the last key of the grid, one with text beyond ASCII and one with a
// combination, so a file that comes through intact has kept its UTF-8 and its outermost positions.
const std::string bound_file =
    layout_file({{0, 0, {{"type", "print"}, {"value", "Grüße"}, {"appName", ""}}},
                 {8, 8, {{"type", "combo"}, {"value", {"LEFT_CONTROL", "F13"}}, {"appName", ""}}}});

// Only for texts that pass the check, since the result is unwrapped without a test for failure.
Layout checked(const std::string& text) { return parse_layout_file(text).value(); }

// Gives each test its own runtime, data and working folders, and plays the running instance in the
// same process. Commands run through run_command; a test sets the instance's replies with
// instance_answers and reads what reached it with requests.
class CommandLine : public ::testing::Test {
protected:
    TempFolder runtime;
    TempFolder data;
    TempFolder work;
    // Members are built in the order declared, so the variable points into the temporary folder
    // before `instance` is claimed. Moving `instance` above it would make the claim in the user's
    // own runtime folder.
    ScopedVariable runtime_variable{"XDG_RUNTIME_DIR", runtime.path().string()};
    // Relative names in the command lines, such as "good.json", resolve in the folder that write()
    // fills.
    ScopedWorkingDirectory cwd{work.path()};
    std::unique_ptr<platform::SingleInstance> instance = platform::SingleInstance::claim();

    void SetUp() override {
        // A fatal check, as the next statement uses the claimed instance.
        ASSERT_TRUE(instance);
        instance->serve([](const std::string&) {},
                        [this](const std::string& request, const std::function<bool(std::string_view)>& answer,
                               const std::stop_token&) {
                            // The request is recorded and the reply copied under the lock, but the
                            // lines are sent after it is released. The asker can then take its
                            // time without holding up a test that calls requests or
                            // instance_answers.
                            std::vector<std::string> lines;
                            {
                                std::lock_guard lock(mutex_);
                                requests_.push_back(request);
                                lines = answer_lines_;
                            }
                            for (const auto& line : lines) answer(line);
                        });
    }

    // The instance answers on detached threads, each done with the lists before the asker
    // hears the end; the lock lets the sanitizer see that before they go.
    void TearDown() override { const std::lock_guard lock(mutex_); }

    // What the running instance answers to any request from now on, line by line.
    void instance_answers(std::vector<std::string> lines) {
        // The new lines replace the old ones and serve every later request. They are not used up,
        // so a test can run the command twice against one setting.
        std::lock_guard lock(mutex_);
        answer_lines_ = std::move(lines);
    }
    std::vector<std::string> requests() {
        // Returns a copy, since the serving threads may add to the list once the lock is gone.
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Runs the command with `input` as standard input; standard error is a terminal
    // when asked.
    Outcome run_command(const std::vector<std::string>& arguments, const std::string& input = "",
                        bool terminal = false) {
        // The input goes through a file, so the command meets the end of input once it has read it
        // all. The temporary stream is flushed and closed at the end of its statement, before the
        // file is opened for reading.
        const auto in_path = work.path() / ".in";
        std::ofstream(in_path, std::ios::binary) << input;
        const int in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
        // Temporary files take output of any length without a reader, where a pipe would block the
        // command once full.
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        int terminal_side = -1;
        int err_fd = ::fileno(err);
        if (terminal) {
            // A pseudo-terminal pair: the command writes to the side opened below, and the test
            // reads from this one afterwards. O_NOCTTY keeps either side from becoming the
            // controlling terminal of the test process.
            terminal_side = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ::grantpt(terminal_side);
            ::unlockpt(terminal_side);
            err_fd = ::open(::ptsname(terminal_side), O_RDWR | O_NOCTTY | O_CLOEXEC);
            // Raw mode turns off output processing, which could otherwise change a line feed into
            // a carriage return and a line feed and upset the exact comparison.
            termios raw{};
            ::tcgetattr(err_fd, &raw);
            ::cfmakeraw(&raw);
            ::tcsetattr(err_fd, TCSANOW, &raw);
        }
        // What the test program itself has buffered must go out before the descriptors move, or it
        // would end up in the captured output.
        std::fflush(stdout);
        std::fflush(stderr);
        int code = 0;
        {
            // The three live only in this block. Leaving it restores the descriptors, so failure
            // messages from the test reach the real streams again.
            const Redirected in_redirected(0, in);
            const Redirected out_redirected(1, ::fileno(out));
            const Redirected err_redirected(2, err_fd);
            // The version is fixed so that its output can be compared, and the data folder is the
            // test's own, so backups of the user are neither read nor written.
            code = run(arguments, {.version = "1.1.0", .data_folder = data.path()});
            // Flushed while still redirected; text left in the buffers would otherwise appear on
            // the real streams and be missing from the outcome.
            std::fflush(stdout);
            std::fflush(stderr);
        }
        ::close(in);
        // Reads a captured file from its start, as writing has left the shared offset at its end,
        // and closes it. It can therefore be called only once for each file.
        const auto contents = [](std::FILE* file) {
            std::string text;
            std::rewind(file);
            // An int holds EOF apart from the byte 0xFF, which a char could confuse with it.
            for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
            std::fclose(file);
            return text;
        };
        Outcome outcome{code, contents(out), contents(err)};
        if (terminal) {
            ::close(err_fd);
            // With a terminal, standard error went to the pair and not to the temporary file, so
            // the text is collected from there.
            outcome.err.clear();
            char buffer[4096];
            pollfd ready{terminal_side, POLLIN, 0};
            // The command has finished, so all it wrote is already waiting and a timeout of 0 is
            // enough. Nothing reads this side during the run, so output on the terminal has to fit
            // its buffer.
            while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
                const auto got = ::read(terminal_side, buffer, sizeof buffer);
                if (got <= 0) break;
                outcome.err.append(buffer, static_cast<std::size_t>(got));
            }
            ::close(terminal_side);
        }
        return outcome;
    }

    // The usage is taken from the command itself, so a change of its wording needs no change in
    // the tests that expect it.
    std::string usage_text() { return run_command({"--help"}).out; }

    // Returns the full path, for tests that check how a path is quoted in a message.
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(work.path() / name, std::ios::binary) << text;
        return work.path() / name;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> requests_;
    // The reply of an upload that succeeded, used until a test sets another.
    std::vector<std::string> answer_lines_{R"({"failure":null})"};
};

// -h and --help, also after a command, print the usage on standard output; a usage
// error prints its reason and the usage on standard error; "--" ends the options.
TEST_F(CommandLine, ArgumentLinesGetTheirAnswerOnTheirStreamWithTheirExitCode) {
    const std::string usage = usage_text();
    // Checked first, because the expectations below contain this text and would match an empty one
    // just as well.
    ASSERT_TRUE(usage.starts_with("Usage: brenvik-zezo [COMMAND]\n")) << usage;
    // A usage error comes in words on standard error even when --json was given, as for upload
    // without a FILE. Failures past the argument line do follow --json.
    const auto refused = [&](const std::string& reason) { return "brenvik-zezo: " + reason + "\n" + usage; };
    struct Case {
        std::vector<std::string> arguments;
        Outcome expected;
    };
    // An unknown command is refused even with --help behind it, while --help after a known command
    // wins over a missing FILE. Exit code 1 stands for a wrong argument line, 4 for a file that
    // cannot be read and 2 for an export with no backup to write.
    const Case cases[] = {
        {{"-h"}, {0, usage, ""}},
        {{"--help", "status"}, {0, usage, ""}},
        {{"status", "--help"}, {0, usage, ""}},
        {{"upload", "-h"}, {0, usage, ""}},
        {{"upload", "--json", "--help"}, {0, usage, ""}},
        {{"export", "-h"}, {0, usage, ""}},
        {{"--version"}, {0, "brenvik-zezo 1.1.0\n", ""}},
        {{"--version", "x"}, {1, "", refused("Unexpected argument \"x\" for --version.")}},
        {{"frob"}, {1, "", refused("Unknown command \"frob\".")}},
        {{"frob", "--help"}, {1, "", refused("Unknown command \"frob\".")}},
        {{"--frob"}, {1, "", refused("Unknown option \"--frob\".")}},
        {{"status", "extra"}, {1, "", refused("Unexpected argument \"extra\" for status.")}},
        {{"status", "-j"}, {1, "", refused("Unknown option \"-j\" for status.")}},
        {{"status", "--", "--json"}, {1, "", refused("Unexpected argument \"--json\" for status.")}},
        {{"upload"}, {1, "", refused("Missing FILE for upload.")}},
        {{"upload", "--json"}, {1, "", refused("Missing FILE for upload.")}},
        {{"export", "a", "b"}, {1, "", refused("Unexpected argument \"b\" for export.")}},
        {{"export", "--json", "a"}, {1, "", refused("Unknown option \"--json\" for export.")}},
        {{"upload", "-name.json"}, {1, "", refused("Unknown option \"-name.json\" for upload.")}},
        {{"activity", "--help"}, {0, usage, ""}},
        {{"activity", "x"}, {1, "", refused("Unexpected argument \"x\" for activity.")}},
        {{"status", "--follow"}, {1, "", refused("Unknown option \"--follow\" for status.")}},
        // After "--" a name that starts with "-" is a FILE, -h and --help included.
        {{"upload", "--", "-name.json"},
         {4, "", "brenvik-zezo: Cannot read \"-name.json\": No such file or directory.\n"}},
        {{"upload", "--json", "--", "--help"},
         {4,
          R"({"error":"Cannot read \"--help\": No such file or directory.","uploaded":false})"
          "\n",
          ""}},
        {{"export", "--", "-h"}, {2, "", "brenvik-zezo: The pad has confirmed no layout from this computer yet.\n"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_command(c.arguments), c.expected) << ::testing::PrintToString(c.arguments);
    }
    // Covers all rows at once: the uploads that get past the argument line fail at reading their
    // file, before anything is sent.
    EXPECT_EQ(requests(), std::vector<std::string>{}) << "nothing went to the running instance";
    // The last row names "-h" as the file to export to. With no backup to write, it must not be
    // created, not even empty.
    EXPECT_FALSE(fs::exists(work.path() / "-h"));
}

// The human output says the check's reason in the user's language; JSON, for scripts,
// keeps every text English, the core's included.
TEST_F(CommandLine, AFileIsRefusedInTheUsersLanguageAndInEnglishJson) {
    // Holds just the texts these messages are put together from: the name of the source, the place
    // in the layout and the reason. Each is translated on its own and then filled in.
    const auto german = [] {
        i18n::use_catalog(i18n::Catalog::parse(
            testing::mo_file({{"", "Plural-Forms: nplurals=2; plural=n != 1;\n"},
                              {"standard input", "Standardeingabe"},
                              {"Layer {layer}, key {key}", "Ebene {layer}, Taste {key}"},
                              {"{where}: unknown key name {name}", "{where}: unbekannter Tastenname {name}"},
                              {"the file is not JSON", "die Datei ist kein JSON"}})));
    };
    // "ctrl" is no key name the check knows, unlike "LEFT_CONTROL" in `bound_file`. Layer 2 and
    // key 5 differ, so a message that swaps them is noticed.
    const auto bad = layout_file({{2, 5, {{"type", "combo"}, {"value", {"ctrl"}}, {"appName", ""}}}});
    german();
    EXPECT_EQ(run_command({"upload", "-"}, bad),
              (Outcome{4, "", "brenvik-zezo: Standardeingabe: Ebene 2, Taste 5: unbekannter Tastenname \"ctrl\".\n"}));
    EXPECT_EQ(run_command({"upload", "-"}, "{"),
              (Outcome{4, "", "brenvik-zezo: Standardeingabe: die Datei ist kein JSON.\n"}));
    // Installed again right before the JSON run, so that its English text cannot come from a
    // catalog that is no longer in use.
    german();
    EXPECT_EQ(run_command({"upload", "-", "--json"}, bad),
              (Outcome{4,
                       R"({"error":"Standard input: Layer 2, key 5: unknown key name \"ctrl\".","uploaded":false})"
                       "\n",
                       ""}));
    // The language's own full stop ends a message.
    i18n::use_catalog(
        i18n::Catalog::parse(testing::mo_file({{"", "Plural-Forms: nplurals=1; plural=0;\n"},
                                               {std::string("sentence end\4."), "。"},
                                               {"the file is not JSON", "ファイルが JSON ではありません"}})));
    // This catalog has no text for "Standard input", so that part stays English while the reason
    // and the full stop are translated.
    EXPECT_EQ(run_command({"upload", "-"}, "{"),
              (Outcome{4, "", "brenvik-zezo: Standard input: ファイルが JSON ではありません。\n"}));
    // The catalog outlives the test, and the other tests of this process expect English.
    i18n::use_catalog(std::nullopt);
}

// A file from a path or from standard input ("-") is checked the same way, within
// the same 1 MiB, and goes to the running instance as it would from the window.
TEST_F(CommandLine, UploadChecksTheFileOrStandardInputAndSendsWhatItRead) {
    const auto bad =
        write("bad.json", layout_file({{2, 5, {{"type", "combo"}, {"value", {"ctrl"}}, {"appName", ""}}}}));
    const auto bad_reason = "Layer 2, key 5: unknown key name \"ctrl\".";
    // With its two quotes this is 2 bytes over the limit. It is a well-formed JSON string, so the
    // size is what gets it refused, not its syntax.
    const std::string too_large = "\"" + std::string(max_layout_file_bytes, 'x') + "\"";
    write("good.json", bound_file);
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        Outcome expected;
    };
    // A path is quoted in messages and standard input is not. The byte 0xFF cannot occur in UTF-8,
    // and empty input passes as text but is refused as JSON.
    const Case cases[] = {
        {{"upload", "good.json"}, "", {0, "Uploaded!\n", ""}},
        {{"upload", "-"}, bound_file, {0, "Uploaded!\n", ""}},
        {{"upload", "--json", "--", "-"}, bound_file, {0, "{\"error\":null,\"uploaded\":true}\n", ""}},
        {{"upload", bad.string()}, "", {4, "", "brenvik-zezo: \"" + bad.string() + "\": " + bad_reason + "\n"}},
        {{"upload", "-"},
         layout_file({{2, 5, {{"type", "combo"}, {"value", {"ctrl"}}, {"appName", ""}}}}),
         {4, "", "brenvik-zezo: Standard input: " + std::string(bad_reason) + "\n"}},
        {{"upload", "-", "--json"},
         too_large,
         {4,
          R"({"error":"Standard input is larger than 1 MiB.","uploaded":false})"
          "\n",
          ""}},
        {{"upload", "-"}, "\xff\n", {4, "", "brenvik-zezo: Standard input is not UTF-8 text.\n"}},
        {{"upload", "-"}, "", {4, "", "brenvik-zezo: Standard input: the file is not JSON.\n"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_command(c.arguments, c.input), c.expected) << ::testing::PrintToString(c.arguments);
    }
    // The expected request is built from the parsed layout, not from the file's text, so it does
    // not depend on how the file was laid out.
    const auto layout = checked(bound_file);
    const auto sent = upload_request(payload_text(layout), layout_json(layout).dump());
    // The first three rows carry the same layout by path and by standard input, hence three equal
    // requests. The five refused rows leave no trace.
    EXPECT_EQ(requests(), (std::vector<std::string>{sent, sent, sent})) << "only the files that passed the check";
}

// The running instance's answer decides the exit code: 2 when the pad could not be
// reached at all (no pad, or its port would not open, whoever holds it), 3 when it
// did not take the layout, and 3 when the instance ended before the upload did.
TEST_F(CommandLine, AnUploadThroughTheRunningInstanceExitsByItsOutcome) {
    write("good.json", bound_file);
    const std::string ended = "Brenvik Zezo, which was running, ended before the upload did.";
    struct Case {
        std::vector<std::string> answer;
        int code;
        std::string error;  // empty: uploaded
    };
    // Only the failure text tells 2 from 3: a pad not connected or access denied gives 2, other
    // failures give 3. Progress without a final "failure" line counts as ended early, as does no
    // answer at all. A reason gets a full stop only if it has none, so "Macropad timed out" gains
    // one and "Macropad not connected." stays as it is.
    const Case cases[] = {
        {{R"({"written":1,"total":5,"timeLeftMs":40})", R"({"failure":null})"}, 0, ""},
        {{R"({"failure":"Macropad not connected."})"}, 2, "Macropad not connected."},
        {{R"({"failure":"Access Denied: Device or resource busy"})"}, 2, "Access Denied: Device or resource busy."},
        {{R"({"failure":"Access Denied: /dev/ttyACM0 is in use by minicom (process 4242)."})"},
         2,
         "Access Denied: /dev/ttyACM0 is in use by minicom (process 4242)."},
        {{R"({"failure":"Macropad did not confirm save."})"}, 3, "Macropad did not confirm save."},
        {{R"({"failure":"Macropad timed out"})"}, 3, "Macropad timed out."},
        {{R"({"written":1,"total":5,"timeLeftMs":40})"}, 3, ended},
        {{}, 3, ended},
    };
    for (const auto& c : cases) {
        // Set once for both runs below, so the human and the JSON output are judged on the same
        // answer and must agree on the exit code.
        instance_answers(c.answer);
        const auto what = ::testing::PrintToString(c.answer);
        if (c.error.empty()) {
            EXPECT_EQ(run_command({"upload", "good.json"}), (Outcome{0, "Uploaded!\n", ""})) << what;
        } else {
            EXPECT_EQ(run_command({"upload", "good.json"}), (Outcome{c.code, "", "brenvik-zezo: " + c.error + "\n"}))
                << what;
        }
        // Success has a null error, not an empty text. This JSON type sorts its keys, so dump()
        // puts "error" before "uploaded", as the command's line does.
        const nlohmann::json machine = {{"uploaded", c.error.empty()},
                                        {"error", c.error.empty() ? nlohmann::json() : nlohmann::json(c.error)}};
        EXPECT_EQ(run_command({"upload", "good.json", "--json"}), (Outcome{c.code, machine.dump() + "\n", ""})) << what;
    }
}

// On a terminal the progress line shows the time left in whole seconds, rounded up:
// the last second still shows, and no time once nothing is left.
TEST_F(CommandLine, TheProgressLineRoundsTheTimeLeftUp) {
    write("good.json", bound_file);
    // 2001 ms show as 3 s and 2000 ms as 2 s; 1000 ms and 1 ms both show as 1 s. The share is
    // written over total, so 1 of 5 is 20%.
    instance_answers({R"({"written":1,"total":5,"timeLeftMs":2001})", R"({"written":2,"total":5,"timeLeftMs":2000})",
                      R"({"written":3,"total":5,"timeLeftMs":1000})", R"({"written":4,"total":5,"timeLeftMs":1})",
                      R"({"written":5,"total":5,"timeLeftMs":0})", R"({"failure":null})"});
    // Back to the start of the line, then erase to its end. Without the erasing, the shorter
    // "Uploading... 100%" would leave the end of the longer line before it standing.
    const std::string clear = "\r\x1b[K";
    // The last clear removes the progress line, so "Uploaded!" does not follow it on the same
    // screen line. The bytes C2 B7 are the middle dot in UTF-8.
    EXPECT_EQ(run_command({"upload", "good.json"}, "", true),
              (Outcome{0, "Uploaded!\n",
                       clear + "Uploading... 20% \xC2\xB7 3 s left" + clear + "Uploading... 40% \xC2\xB7 2 s left" +
                           clear + "Uploading... 60% \xC2\xB7 1 s left" + clear + "Uploading... 80% \xC2\xB7 1 s left" +
                           clear + "Uploading... 100%" + clear}));
}

// status asks the running instance, whose listener holds the port.
TEST_F(CommandLine, StatusTellsTheRunningInstancesConnection) {
    instance_answers({R"({"status":{"port":"/dev/ttyACM0","problem":null}})"});
    EXPECT_EQ(run_command({"status"}), (Outcome{0, "/dev/ttyACM0\n", ""}));
    EXPECT_EQ(run_command({"status", "--json"}),
              (Outcome{0, "{\"port\":\"/dev/ttyACM0\",\"problem\":null,\"uploading\":false}\n", ""}))
        << "an instance that does not say it is uploading is not";
    const std::string problem =
        R"({"port":"/dev/ttyACM0","kind":"permission","detail":"Brenvik Zezo may not open /dev/ttyACM0."})";
    instance_answers({R"({"status":{"port":null,"problem":)" + problem + "}}"});
    // Not being connected is an answer and not an error of the command, so it goes to standard
    // output, though the exit code is 2.
    EXPECT_EQ(run_command({"status"}), (Outcome{2, "not connected\nBrenvik Zezo may not open /dev/ttyACM0.\n", ""}));
    const auto machine = run_command({"status", "--json"});
    EXPECT_EQ((std::pair{machine.code, machine.err}), (std::pair{2, std::string()}));
    // Both sides are parsed, so neither the order of the keys nor the spacing matters, while each
    // field of the problem must arrive unchanged.
    EXPECT_EQ(nlohmann::json::parse(machine.out),
              nlohmann::json::parse("{\"port\":null,\"problem\":" + problem + ",\"uploading\":false}"));
}

// The instance words the problem in the user's language beside the English detail:
// the human output shows those words, --json stays as it was.
TEST_F(CommandLine, StatusShowsTheProblemsWordsAndKeepsThemOutOfTheJson) {
    const std::string problem = R"({"port":"/dev/ttyACM0","kind":"permission","detail":"Brenvik Zezo may not open )"
                                R"(/dev/ttyACM0."})";
    // Cuts the closing brace off and adds one more field, so the two problems are the same but for
    // "text".
    const std::string told = problem.substr(0, problem.size() - 1) + R"(,"text":"Brenvik Zezo darf nicht."})";
    instance_answers({R"({"status":{"port":null,"problem":)" + told + "}}"});
    EXPECT_EQ(run_command({"status"}), (Outcome{2, "not connected\nBrenvik Zezo darf nicht.\n", ""}));
    const auto machine = run_command({"status", "--json"});
    // Compared with `problem` and not with `told`: the added field must be gone from the output
    // for scripts.
    EXPECT_EQ(nlohmann::json::parse(machine.out),
              nlohmann::json::parse("{\"port\":null,\"problem\":" + problem + ",\"uploading\":false}"));
}

// activity prints the running instance's events, oldest first, a line each in words, or
// as one JSON object; the instance is asked for the events after none.
TEST_F(CommandLine, ActivityPrintsTheRunningInstancesEvents) {
    const std::string launch =
        R"({"id":2,"revision":3,"time":0,"kind":"launch","outcome":"failed","path":"/gone","key":null,)"
        R"("result":"notFound","pid":null,"detail":"No such file or directory"})";
    const std::string upload = R"({"id":1,"revision":1,"time":0,"kind":"upload","outcome":"ok","source":"window",)"
                               R"("error":null,"lines":84,"durationMs":4066})";
    // Each event is a line of its own, and the "end" line tells the command that no more follow.
    // The events come in the order they are to be printed, the upload with id 1 first.
    instance_answers({R"({"event":)" + upload + "}", R"({"event":)" + launch + "}", R"({"end":3})"});
    const auto human = run_command({"activity"});
    EXPECT_EQ((std::pair{human.code, human.err}), (std::pair{0, std::string()}));
    // Keeps only lines that end in a line feed, so an unfinished last line would be missing from
    // the count checked below.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> split;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            split.push_back(text.substr(at, end - at));
        return split;
    };
    const auto shown = lines(human.out);
    ASSERT_EQ(shown.size(), 2u) << human.out;
    // Only the end of the line is compared, leaving out what stands before the outcome. The
    // duration is cut to tenths, not rounded: 4066 ms show as 4.0 s, not 4.1.
    EXPECT_TRUE(shown[0].ends_with("  ok       Upload from the window confirmed (84 lines in 4.0 s).")) << shown[0];
    // The null key becomes the words about no key being bound, and the detail stands in
    // parentheses behind the result.
    EXPECT_TRUE(
        shown[1].ends_with("  failed   /gone not found (No such file or directory); not bound to any key "
                           "on this computer."))
        << shown[1];
    // Looks at the request of the human run, before the JSON run adds its own. A "since" of 0 asks
    // for the events from the beginning.
    EXPECT_EQ(nlohmann::json::parse(requests().back()),
              (nlohmann::json{{"command", "activity"}, {"follow", false}, {"since", 0}}));

    const auto machine = run_command({"activity", "--json"});
    EXPECT_EQ(machine.code, 0);
    // The events are taken out of their "event" wrappers and gathered in one array in the order
    // received; the "end" line leaves no trace.
    EXPECT_EQ(nlohmann::json::parse(machine.out),
              nlohmann::json::parse(R"({"events":[)" + upload + "," + launch + R"(],"error":null})"));
}

// export writes the newest backup as an exported layout file, to a file or to
// standard output ("-"); with none yet, exit 2 and the file is left alone.
TEST_F(CommandLine, ExportWritesTheLastConfirmedLayoutToAFileOrStandardOutput) {
    // An existing file with other contents shows that a failed export neither empties nor replaces
    // it.
    write("kept.json", "mine\n");
    const std::string nothing = "brenvik-zezo: The pad has confirmed no layout from this computer yet.\n";
    EXPECT_EQ(run_command({"export", "kept.json"}), (Outcome{2, "", nothing}));
    EXPECT_EQ(run_command({"export", "-"}), (Outcome{2, "", nothing}));
    EXPECT_EQ(testing::read_file(work.path() / "kept.json"), "mine\n");

    const auto layout = checked(bound_file);
    // Writes the backup directly into the data folder that run_command hands to the command, so no
    // upload is needed first. It is a fatal check, since the exports below have nothing to write
    // without it.
    ASSERT_EQ(testing::failure_of(write_backup(backup_folder(data.path()), layout_json(layout).dump(),
                                               std::chrono::system_clock::now(), platform::system_files())),
              std::nullopt);
    EXPECT_EQ(run_command({"export", "-"}), (Outcome{0, export_text(layout), ""}));
    // Exporting to a file prints nothing on success, and the old contents are replaced as a whole.
    EXPECT_EQ(run_command({"export", "kept.json"}), (Outcome{0, "", ""}));
    EXPECT_EQ(testing::read_file(work.path() / "kept.json"), export_text(layout));
    // The folder of the target is not created for it; a file that cannot be written gives 4, as
    // one that cannot be read does.
    EXPECT_EQ(run_command({"export", "missing/x.json"}).code, 4);
}

}  // namespace
}  // namespace zezo::cli
