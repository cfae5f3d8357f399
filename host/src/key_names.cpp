#include "key_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "key_name_table.h"
#include "utf8.h"

namespace zezo {

namespace {

// The capture box's own names for keys whose name is not simply the key value in
// capitals (Control becomes LEFT_CONTROL, " " becomes SPACE).
constexpr std::array mapped_names{"LEFT_CONTROL", "LEFT_SHIFT", "LEFT_ALT",   "LEFT_GUI",    "SPACE",
                                  "UP_ARROW",     "DOWN_ARROW", "LEFT_ARROW", "RIGHT_ARROW", "ESCAPE"};
// The key values that those names replace: their capitals are no key name. The
// capture box also records Super, OS and Hyper (the Windows key in some engines) as
// LEFT_GUI, but SUPER and HYPER, which it recorded before, stay names: files exported
// or backed up then must still import.
constexpr std::array mapped_key_values{"Control", "Shift",     "Alt",       "Meta",       " ",
                                       "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Escape"};

// The standard key values (UI Events) that name a key rather than its character; the
// capture box records them in capitals.
constexpr std::string_view named_key_values =
    "Alt AltGraph CapsLock Control Fn FnLock Hyper Meta NumLock ScrollLock Shift Super Symbol "
    "SymbolLock Enter Tab ArrowDown ArrowLeft ArrowRight ArrowUp End Home PageDown PageUp Backspace Clear Copy CrSel "
    "Cut Delete EraseEof ExSel Insert Paste Redo Undo Accept Again Attn Cancel ContextMenu Escape Execute Find Finish "
    "Help Pause Play Props Select ZoomIn ZoomOut BrightnessDown BrightnessUp Eject LogOff Power PowerOff PrintScreen "
    "Hibernate Standby WakeUp AllCandidates Alphanumeric CodeInput Compose Convert Dead FinalMode GroupFirst GroupLast "
    "GroupNext GroupPrevious ModeChange NextCandidate NonConvert PreviousCandidate Process SingleCandidate HangulMode "
    "HanjaMode JunjaMode Eisu Hankaku Hiragana HiraganaKatakana KanaMode KanjiMode Katakana Romaji Zenkaku "
    "ZenkakuHankaku Soft1 Soft2 Soft3 Soft4 ChannelDown ChannelUp Close MailForward MailReply MailSend MediaClose "
    "MediaFastForward MediaPause MediaPlay MediaPlayPause MediaRecord MediaRewind MediaStop MediaTrackNext "
    "MediaTrackPrevious New Open Print Save SpellCheck AudioVolumeDown AudioVolumeUp AudioVolumeMute MicrophoneToggle "
    "MicrophoneVolumeDown MicrophoneVolumeUp MicrophoneVolumeMute LaunchCalculator LaunchCalendar LaunchContacts "
    "LaunchMail LaunchMediaPlayer LaunchMusicPlayer LaunchMyComputer LaunchPhone LaunchScreenSaver LaunchSpreadsheet "
    "LaunchWebBrowser LaunchWebCam LaunchWordProcessor LaunchApplication1 LaunchApplication2 BrowserBack "
    "BrowserFavorites BrowserForward BrowserHome BrowserRefresh BrowserSearch BrowserStop Decimal Key11 Key12 Multiply "
    "Add Divide Subtract Separator Unidentified";

std::string ascii_upper(std::string_view text) {
    std::string upper(text);
    // std::toupper is undefined for negative values other than EOF, so a char that may be signed
    // is cast first.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool is_named_key(std::string_view name) {
    for (std::size_t at = 0; at < named_key_values.size();) {
        auto end = named_key_values.find(' ', at);
        if (end == std::string_view::npos) end = named_key_values.size();
        const auto value = named_key_values.substr(at, end - at);
        // Steps over the space; after the last word this lands past the end and stops the loop.
        at = end + 1;
        // Key values that have a mapped name are passed over: "PAGEUP" matches PageUp, but
        // "ARROWUP" finds nothing here, since that key is called UP_ARROW.
        if (std::ranges::find(mapped_key_values, value) == mapped_key_values.end() && ascii_upper(value) == name)
            return true;
    }
    // F1 to F35.
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F' || name[1] == '0') return false;
    if (!std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // At most two digits are left, so std::stoi can neither throw nor overflow; "F35" passes and
    // "F36" does not.
    const int number = std::stoi(std::string(name.substr(1)));
    return number >= 1 && number <= 35;
}

bool is_character_name(std::string_view name) {
    using namespace key_name_table;
    const auto decoded = utf8::decode(name);
    // A name that is exactly one code point is decided by the ranges alone; longer or invalid text
    // goes to expanded_names.
    if (decoded.valid && decoded.length == name.size()) {
        const auto* end = single_character_names + single_character_names_count;
        // Finds the first range that starts after the code point, so only the one before it can
        // contain it. This needs ranges sorted by first that do not overlap. With ranges 10 to 20
        // and 30 to 40, 25 lands on the second, and the first ends at 20, so the answer is no.
        const auto* range = std::upper_bound(single_character_names, end, decoded.code_point,
                                             [](char32_t c, const Range& r) { return c < r.first; });
        return range != single_character_names && decoded.code_point <= std::prev(range)->last;
    }
    // The binary search relies on expanded_names being in ascending order; an entry out of place
    // could be missed.
    return std::binary_search(expanded_names, expanded_names + expanded_names_count, name);
}

}  // namespace

bool is_key_name(std::string_view name) {
    if (name.empty()) return false;
    // Must come before the lookups below: " " is a single character, which the character ranges
    // would otherwise decide on, though its key name is SPACE.
    if (std::ranges::find(mapped_key_values, name) != mapped_key_values.end()) return false;
    if (std::ranges::find(mapped_names, name) != mapped_names.end()) return true;
    return is_named_key(name) || is_character_name(name);
}

}  // namespace zezo
