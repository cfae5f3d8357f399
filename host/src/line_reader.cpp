#include "line_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>

#include "utf8.h"

namespace zezo {

bool is_windows_timeout_code(int code) {
    constexpr std::array codes{121, 258, 594, 995, 1053, 1121, 1460, 5910, 7012,
                               7040, 8014, 8226, 9705, 10060, 13805, 15402, 15403};
    return std::ranges::find(codes, code) != codes.end();
}

bool is_timeout_class(const platform::ReadResult& result) {
    using Status = platform::ReadResult::Status;
    if (result.status == Status::timeout) return true;
    if (result.status != Status::error) return false;
#ifdef _WIN32
    return is_windows_timeout_code(result.os_error);
#else
    return result.os_error == ETIMEDOUT;
#endif
}

LineRead LineReader::read_line() {
    std::string line;
    bool dropping = false;  // the current line outgrew the cap; skip to its line feed
    for (;;) {
        if (start_ == end_) {
            if (idle_wakeup_ && line.empty() && !dropping && !port_.wait_for_input(*idle_wakeup_))
                return {LineRead::Status::timed_out, {}};
            const platform::ReadResult result = port_.read(std::span(buffer_));
            if (result.status != platform::ReadResult::Status::data)
                return {is_timeout_class(result) ? LineRead::Status::timed_out : LineRead::Status::failed, {}};
            if (result.count == 0) return {LineRead::Status::timed_out, {}};  // nothing arrived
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
            if (line.size() + static_cast<std::size_t>(taken_end - begin) > max_line_size_) {
                dropping = true;
                std::string().swap(line);
            } else {
                line.append(begin, taken_end);
            }
        }
        if (!complete) continue;
        if (dropping) return {LineRead::Status::too_long, {}};
        if (!utf8::is_valid(line)) return {LineRead::Status::failed, {}};
        return {LineRead::Status::line, std::move(line)};
    }
}

}  // namespace zezo
