#pragma once
#include <functional>
#include <string_view>

namespace zezo {

// Ends the whole process at once on an internal fault (a broken invariant). The text
// goes to standard error, which a windowed program's user never sees.
[[noreturn]] void fatal(std::string_view message);

// Ends a start that cannot go on (no display, no toolkit, no web engine) with exit
// code 1, not a core dump: the text, in the user's language, goes to standard error
// after "error: ", and the way on below is taken with the text alone, as for fatal().
// Threads may run: no destructor runs under them.
[[noreturn]] void fail_start(std::string_view message);

// A way on that fatal() and fail_start() take, with its message, before it ends the process: a
// program that can go on as another program instead (see main.cpp). Called at most
// once; if it returns, the process ends as without it. Set it on the thread that
// may fail, before anything else runs that could.
void set_fatal_way_on(std::function<void(std::string_view message)> next);

}  // namespace zezo
