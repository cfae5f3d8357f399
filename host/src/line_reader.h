#pragma once
// Reads the pad's text lines from an open port through an 8 KiB buffer.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace zezo {

struct LineRead {
    enum class Status {
        line,       // `text` holds one line of valid UTF-8, its line feed included
        too_long,   // a line longer than the cap was read up to its line feed and dropped
        timed_out,  // a read failed in the time-out class; the partial line is lost
        failed,     // any other read failure, or a line that is not valid UTF-8
    };
    Status status = Status::failed;
    std::string text;
    bool invalid_text = false;  // failed because a complete line was not valid UTF-8
};

class LineReader {
public:
    static constexpr std::size_t buffer_size = 8192;
    // Longest line kept, line feed included, so that a runaway device cannot exhaust memory.
    static constexpr std::size_t default_max_line_size = std::size_t{1024} * 1024;

    // With `idle_wakeup`, the wait for a line's first byte has no time-out and ends
    // early (as a time-out) only when the wake-up is signalled; the rest of a line is
    // still read with the port's time-out, so a line broken by a pause is dropped.
    // A smaller cap lets a fuzzer reach the over-long paths thousands of times faster.
    explicit LineReader(platform::SerialPort& port, platform::Wakeup* idle_wakeup = nullptr,
                        std::size_t max_line_size = default_max_line_size)
        : port_(port), idle_wakeup_(idle_wakeup), buffer_(buffer_size), max_line_size_(max_line_size) {}

    // Reads up to and including the next line feed. Bytes after it stay buffered for
    // the next call.
    LineRead read_line();
    // Bytes already taken from the port that no line has used yet.
    bool has_unread() const { return start_ != end_; }

private:
    platform::SerialPort& port_;
    platform::Wakeup* idle_wakeup_;
    std::vector<char> buffer_;
    std::size_t max_line_size_;
    std::size_t start_ = 0;  // unread bytes are buffer_[start_, end_)
    std::size_t end_ = 0;
};

}  // namespace zezo
