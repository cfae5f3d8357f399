#pragma once
// The activity's events in words, in the user's language, for the command line and
// the background program's notifications (the page words them itself). Every text of
// these is here.

#include <string>

#include "activity.h"

namespace zezo {

// "Key 4, layer 0 (Notes)", or "not bound to any key on this computer".
std::string key_words(const ActivityEvent& event);

// What happened, in one sentence: "Key 4, layer 0 (Notes): /usr/bin/notes started
// (process 4242)."
std::string event_words(const ActivityEvent& event);

// One line of the command line's listing: the local time, the outcome's mark, the words.
std::string event_line(const ActivityEvent& event);

// A failed launch's notification's summary.
std::string launch_failed_summary();

}  // namespace zezo
