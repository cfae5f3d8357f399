// Login items on freedesktop.org desktops: $XDG_CONFIG_HOME/autostart/<id>.desktop
// (XDG Autostart and Desktop Entry specifications).

#include <fstream>
#include <iterator>
#include <system_error>

#include "i18n/languages.h"
#include "i18n/translation.h"
#include "platform/atomic_file.h"
#include "platform/desktop.h"
#include "platform/linux/xdg_autostart.h"
#include "utf8.h"
#include "window_arguments.h"

namespace zezo::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view entry_file_name = "com.brenvik.zezo.desktop";

std::optional<fs::path> entry_path() {
    const auto config = user_config_folder();
    if (!config) return std::nullopt;
    return *config / "autostart" / entry_file_name;
}

// One argument of an Exec line: quoted when it holds a reserved character, with
// `"`, `` ` ``, `$` and `\` escaped inside the quotes; `%` doubled so that it is not
// read as a field code.
std::string exec_argument(std::string_view argument) {
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quoted = argument.find_first_of(reserved) != std::string_view::npos;
    std::string result = quoted ? "\"" : "";
    for (const char c : argument) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) result += '\\';
        if (c == '%') result += '%';
        result += c;
    }
    if (quoted) result += '"';
    return result;
}

// A string value of the key file: backslashes and line breaks escaped.
std::string key_file_value(std::string_view value) {
    std::string result;
    for (const char c : value) {
        switch (c) {
        case '\\': result += "\\\\"; break;
        case '\n': result += "\\n"; break;
        case '\t': result += "\\t"; break;
        case '\r': result += "\\r"; break;
        default: result += c;
        }
    }
    return result;
}

// TRANSLATORS: the login entry's comment, which the session's list of programs that
// start at login shows. "App keys" are the pad's keys that start programs.
constexpr std::string_view entry_comment = N_("Keeps the macro pad's App keys working");

// The comment in every language of the installed catalogs, as msgfmt --desktop adds them.
std::string desktop_entry(const fs::path& executable, const fs::path& catalogs) {
    const std::string exec = exec_argument(executable.native()) + " " + std::string(background_argument);
    std::string comments = "Comment=" + std::string(entry_comment) + "\n";
    for (const auto& [language, catalog] : i18n::installed_catalogs(catalogs))
        if (const auto comment = catalog.find(entry_comment))
            comments += "Comment[" + language + "]=" + key_file_value(*comment) + "\n";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Brenvik Zezo\n" +
           comments + "Exec=" + key_file_value(exec) +
           "\n"
           "Icon=com.brenvik.zezo\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> file_content(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

class XdgAutostart final : public LoginItem {
public:
    explicit XdgAutostart(fs::path catalogs) : catalogs_(std::move(catalogs)) {}

    Result<void> enable(const fs::path& executable) override {
        // A desktop entry is UTF-8 text: a path that is not cannot be written into one.
        if (!utf8::is_valid(executable.native()) || executable.native().find('\0') != std::string::npos)
            return Failure{format(_("the program's path is not valid text: {path}"),
                                  {{"path", utf8::to_valid(executable.native())}})};
        const auto path = entry_path();
        if (!path) return Failure{_("there is no configuration folder for the login entry")};
        const std::string wanted = desktop_entry(executable, catalogs_);
        if (file_content(*path) == wanted) return {};
        return replace_file_atomically(*path, wanted, MissingFolders::create);
    }

    Result<void> disable() override {
        const auto path = entry_path();
        if (!path) return {};
        std::error_code error;
        fs::remove(*path, error);
        // TRANSLATORS: {file} is the login entry's path, {reason} the system's words.
        if (error)
            return Failure{format(_("cannot remove {file}: {reason}"),
                                  {{"file", utf8::to_valid(path->native())}, {"reason", error.message()}})};
        return {};
    }

private:
    fs::path catalogs_;
};

}  // namespace

std::unique_ptr<LoginItem> xdg_autostart(fs::path catalogs) {
    return std::make_unique<XdgAutostart>(std::move(catalogs));
}

LoginItem& system_login_item() {
    static const auto login_item = xdg_autostart(i18n::catalog_folder());
    return *login_item;
}

}  // namespace zezo::platform
