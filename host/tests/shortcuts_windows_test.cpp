// The shortcuts folder and launching on Windows: wide file names, the roaming folder,
// and programs started through CreateProcessW.

#include "shortcuts.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/desktop.h"
#include "platform/process.h"
#include "platform/windows/wide_text.h"
#include "scoped_environment.h"

namespace zezo {
namespace {

namespace fs = std::filesystem;
using platform::narrow;
using platform::widen;
using testing::ScopedVariable;
using testing::TempFolder;
using testing::touch;

// Each test gets its own roaming folder with APPDATA pointed at it, so the user's real shortcuts
// are never listed. The order of the members matters: they are initialised as declared, and both
// later ones read roaming.
class ShortcutsFolder : public ::testing::Test {
protected:
    TempFolder roaming;
    ScopedVariable appdata{"APPDATA", narrow(roaming.path().native())};
    // Only a path: nothing is created here, so a test that puts files in it must create the folder
    // first.
    fs::path folder = roaming.path() / L"tolvane" / L"shortcuts";
};

TEST_F(ShortcutsFolder, IsUnderAppdataJoinedWithBackslashes) {
    const std::string expected = narrow(roaming.path().native()) + "\\tolvane\\shortcuts";
    EXPECT_EQ(get_shortcuts_folder(), expected);
    // Nothing in this test creates the folder, so it can exist only because get_shortcuts_folder
    // made it.
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(RoamingDataFolder, WithoutUsableAppdataIsTheKnownFolder) {
    // Two cases: no variable at all, and one ending in 0xD800, half of a surrogate pair, which has
    // no valid UTF-8 form.
    const std::optional<std::wstring> unusable[] = {std::nullopt, std::wstring{L'C', L':', L'\\', 0xD800}};
    for (const auto& value : unusable) {
        ScopedVariable appdata{"APPDATA", std::nullopt};
        // Wide, so that the lone surrogate reaches the variable as it is.
        if (value) SetEnvironmentVariableW(L"APPDATA", value->c_str());
        const auto found = platform::roaming_data_folder();
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->is_absolute()) << narrow(found->native());
        EXPECT_TRUE(fs::is_directory(*found)) << narrow(found->native());
        EXPECT_NE(found->native().find(L"Roaming"), std::wstring::npos) << narrow(found->native());
    }
}

TEST_F(ShortcutsFolder, ListsWideNamesWholeAndSorted) {
    fs::create_directories(folder);
    // Greek, Japanese and a key outside the Basic Multilingual Plane (a surrogate pair).
    const std::wstring names[] = {L"\u03b2eta.lnk",       L"Alpha.URL",  L"\u65e5\u672c.exe",
                                  L"\U0001F3B9 keys.exe", L"readme.txt", L"caf\u00e9 \u00c9dition.lnk"};
    for (const auto& name : names) touch(folder / name);
    // A folder with a shortcut's extension must not be listed. With readme.txt, dropped for its
    // extension, that leaves five of the seven names.
    fs::create_directory(folder / L"delta.lnk");

    const auto entries = scan_shortcuts_folder();
    std::vector<std::string> listed;
    for (const auto& entry : entries) {
        listed.push_back(entry.name);
        // The entry's path is UTF-8, so it is widened first; fs::path would read a narrow string
        // in the ANSI code page.
        EXPECT_TRUE(fs::is_regular_file(fs::path(widen(entry.path)))) << entry.path;
        EXPECT_EQ(entry.path.rfind(get_shortcuts_folder() + "\\", 0), 0u) << entry.path;
    }
    // Extensions are gone, .URL counts despite its capitals, and the order matches that of the
    // first bytes: 41, 63, CE, E6, F0. Two literals are split because a hex escape takes every hex
    // digit that follows, so the d of "dition" and the e of "eta" would be swallowed.
    EXPECT_EQ(listed, (std::vector<std::string>{"Alpha",
                                                "caf\xC3\xA9 \xC3\x89"
                                                "dition",
                                                "\xCE\xB2"
                                                "eta",
                                                "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x8E\xB9 keys"}));
}

// Programs started through the seam, played by launch_recorder.exe, which the build
// puts beside this test.
class Launch : public ShortcutsFolder {
protected:
    TempFolder scratch;
    fs::path record = scratch.path() / L"record";
    ScopedVariable record_variable{"ZEZO_LAUNCH_RECORD", narrow(record.native())};

    static fs::path built_recorder() {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        return fs::path(self).parent_path() / L"launch_recorder.exe";
    }

    // A copy of the recorder under the given name, in a folder whose name has a space.
    std::string program(const std::wstring& name) {
        // Hides the fixture's folder within this function: programs go under scratch, not among
        // the shortcuts.
        const fs::path folder = scratch.path() / L"Program Files \u00c9";
        fs::create_directories(folder);
        fs::copy_file(built_recorder(), folder / name, fs::copy_options::overwrite_existing);
        return narrow((folder / name).native());
    }

    // The record's first item is the working directory; the rest is argv, starting with the
    // program's own name.
    struct Record {
        std::string working_directory;
        std::vector<std::string> argv;
    };

    // Waits (real time: the program runs on its own) for the record, and removes it.
    std::optional<Record> wait_for_record() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(record)) {
                std::vector<std::string> items;
                {
                    // The inner block closes the file before it is removed, since Windows refuses
                    // to delete a file that this stream still holds open.
                    std::ifstream file(record, std::ios::binary);
                    // Items end in a zero byte, so an empty argument survives as an empty string:
                    // "C:\w", 0, "t.exe", 0, 0 gives three items, the last one empty.
                    for (std::string item; std::getline(file, item, '\0');) items.push_back(item);
                }
                // With the record gone, a record found later proves that another program ran.
                fs::remove(record);
                if (items.empty()) return std::nullopt;
                return Record{items[0], {items.begin() + 1, items.end()}};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
};

TEST_F(Launch, StartsTheProgramWithHostileArgumentsIntact) {
    const std::string tool = program(L"Tool \u65e5\u672c.exe");
    // CreateProcessW takes a single command line, which the program splits again, so each item
    // tests a quoting rule. The empty one vanishes unless quoted. In "C:\Program Files\" the last
    // backslash would escape the closing quote unless doubled. The one with & and %PATH% stays
    // whole only if no command shell reads it.
    const std::vector<std::string> arguments = {"",
                                                "two words",
                                                "say \"hi\"",
                                                "C:\\Program Files\\",
                                                "back\\\"slash",
                                                "& del /q * | echo %PATH% ^ <x>",
                                                "caf\xC3\xA9 \xF0\x9F\x8E\xB9"};
    ASSERT_TRUE(platform::start_detached(tool, arguments));
    const auto found = wait_for_record();
    ASSERT_TRUE(found);
    std::vector<std::string> expected{tool};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(found->argv, expected);
    // No folder is given to start_detached, so the program is expected to run in the test's
    // current one.
    EXPECT_EQ(found->working_directory, narrow(fs::current_path().native()));
}

TEST_F(Launch, LaunchAppStartsAPathWithoutArgumentsAndNothingElse) {
    const std::string tool = program(L"Tool.exe");
    // Neither the empty path nor the missing one may throw or leave a record; both go first, so
    // the good start also shows that they did no harm.
    launch_app("");
    launch_app(narrow((scratch.path() / L"missing.exe").native()));
    launch_app(tool);
    const auto found = wait_for_record();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->argv, std::vector<std::string>{tool});
    // The first record was removed on reading, so this pause gives a second program time to write
    // its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(record)) << "only one program ran";
}

// How a start went, as CreateProcessW says at once: the activity's outcome.
TEST_F(Launch, TellsWhetherEachStartWentAndWhyNot) {
    using Result = LaunchOutcome::Result;
    const std::string tool = program(L"Tool.exe");
    const auto not_a_program = scratch.path() / L"notes.exe";
    // The temporary stream closes at the end of the statement, so the text is written and the file
    // free before it is started.
    std::ofstream(not_a_program) << "just text, no program\n";
    struct Case {
        std::string path;
        Result result;
    };
    // A missing file and a missing folder are different Windows errors, but both must come out as
    // not_found.
    const Case cases[] = {
        {tool, Result::started},
        {"", Result::nothing_to_start},
        {narrow((scratch.path() / L"missing.exe").native()), Result::not_found},
        {narrow((scratch.path() / L"no folder" / L"x.exe").native()), Result::not_found},
        {narrow(not_a_program.native()), Result::not_a_program},
    };
    for (const auto& c : cases) {
        const auto outcome = start_app(c.path);
        EXPECT_EQ(outcome.result, c.result) << c.path << ": " << outcome.detail;
        EXPECT_EQ(outcome.process_id > 0, c.result == Result::started) << c.path;
        // Detail explains failures only: an empty path is not one, so it has neither detail nor
        // process id.
        EXPECT_EQ(outcome.detail.empty(), c.result == Result::started || c.result == Result::nothing_to_start)
            << c.path;
    }
    // One case really started the recorder; waiting for its record keeps the scratch folder in
    // place until it has written.
    ASSERT_TRUE(wait_for_record());
}

TEST_F(Launch, TheProgramInheritsNoHandle) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    // Manual reset, initially unsignalled: once set, the event stays set until the check below.
    const HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_TRUE(event);
    // An inherited handle keeps its number in the child, so this decimal text would be enough for
    // the program to reach the event.
    ScopedVariable handle_variable{"ZEZO_INHERITABLE_HANDLE", std::to_string(reinterpret_cast<std::uintptr_t>(event))};
    ASSERT_TRUE(platform::start_detached(program(L"Tool.exe"), {}));
    ASSERT_TRUE(wait_for_record());
    // Checked after the record, when the program has run; the zero timeout only polls, and
    // WAIT_TIMEOUT means still unsignalled.
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the program signalled our event";
    CloseHandle(event);
}

TEST(Openers, AreExplorerInTheWindowsFolder) {
    wchar_t windows[MAX_PATH];
    ASSERT_NE(GetSystemWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::string explorer = narrow((fs::path(windows) / L"explorer.exe").native());
    EXPECT_EQ(platform::shortcut_opener(), explorer);
    EXPECT_EQ(platform::folder_opener(), explorer);
}

// The real explorer.exe, started by a test, ended: without a desktop (Wine here) it
// would stay and hold the test's output open.
void end_started_explorers() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // Only this process's own children qualify, so the desktop's explorer.exe is left running.
        if (entry.th32ParentProcessID != GetCurrentProcessId() || _wcsicmp(entry.szExeFile, L"explorer.exe") != 0)
            continue;
        if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
            TerminateProcess(process, 0);
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
}

// Windows looks for a bare program name in the program's own folder and the current
// folder first: a planted explorer.exe in either must not be what opens a shortcut.
TEST_F(Launch, APlantedExplorerIsNotStarted) {
    const fs::path beside_us = built_recorder().parent_path() / L"explorer.exe";
    fs::copy_file(built_recorder(), beside_us, fs::copy_options::overwrite_existing);
    // program() puts the second plant in the scratch folder, which then becomes the current
    // folder; the first lies beside the test's executable.
    const fs::path planted_folder = fs::path(widen(program(L"explorer.exe"))).parent_path();
    const fs::path previous = fs::current_path();
    fs::current_path(planted_folder);
    fs::create_directories(folder);
    touch(folder / L"Notes.lnk");

    launch_app(narrow((folder / L"Notes.lnk").native()));
    // The absence of a record cannot be waited for, so a fixed time is given to a planted recorder
    // to write one.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // Restored before the check: Windows will not delete a process's current folder, and a copy
    // left beside the test could be found by later ones.
    fs::current_path(previous);
    fs::remove(beside_us);
    EXPECT_FALSE(fs::exists(record)) << "a planted explorer.exe was started";
    end_started_explorers();
}

}  // namespace
}  // namespace zezo
