/*
 * Cuts the port's byte stream into lines, refilling the buffer only once it is used up. Unread
 * bytes outlive a call, but a partial line lives only within it and is lost on an early return.
 */
#include "line_reader.h"

#include <algorithm>
#include <span>

#include "utf8.h"

namespace zezo {

LineRead LineReader::read_line() {
    std::string line;
    bool dropping = false;  // the current line outgrew the cap; skip to its line feed
    for (;;) {
        if (start_ == end_) {
            // Dropping leaves `line` empty as well, so without its own test a pause inside an
            // over-long line would wait with no time-out.
            if (idle_wakeup_ && line.empty() && !dropping && !port_.wait_for_input(*idle_wakeup_))
                return {LineRead::Status::timed_out, {}};
            const platform::ReadResult result = port_.read(std::span(buffer_));
            if (result.status == platform::ReadResult::Status::error) return {LineRead::Status::failed, {}};
            if (result.status == platform::ReadResult::Status::timeout || result.count == 0)
                return {LineRead::Status::timed_out, {}};
            start_ = 0;
            end_ = result.count;
        }
        const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
        const auto stop = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
        const auto feed = std::find(begin, stop, '\n');
        const bool complete = feed != stop;
        const auto taken_end = complete ? feed + 1 : stop;
        start_ += static_cast<std::size_t>(taken_end - begin);

        if (!dropping) {
            // Checked before appending: with a cap of 8, 6 bytes held and 3 taken make 9, so the
            // line is dropped.
            if (line.size() + static_cast<std::size_t>(taken_end - begin) > max_line_size_) {
                dropping = true;
                // Swapping releases the memory, which clear() may keep.
                std::string().swap(line);
            } else {
                line.append(begin, taken_end);
            }
        }
        if (!complete) continue;
        if (dropping) return {LineRead::Status::too_long, {}};
        if (!utf8::is_valid(line)) return {LineRead::Status::failed, {}, true};
        return {LineRead::Status::line, std::move(line)};
    }
}

}  // namespace zezo
