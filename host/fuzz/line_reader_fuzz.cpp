// The line reader against a port whose bytes arrive in arbitrary pieces, with
// time-outs and failures in between, compared with a plain model of the rules:
// a line ends at its line feed; a time-out or failure loses the partial line; an
// over-long line is dropped whole; a line that is not UTF-8 fails.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <vector>

#include "line_reader.h"
#include "utf8.h"

namespace {

using zezo::LineRead;
using zezo::LineReader;
using zezo::platform::ReadResult;

struct PortEvent {
    ReadResult::Status status;
    std::string bytes;  // for data
    int os_error = 0;   // for error
};

// Hands out the scripted events; a data event longer than the reader's buffer
// arrives over several reads, as a real port's would. Quiet once the script ends.
class ScriptedPort final : public zezo::platform::SerialPort {
public:
    explicit ScriptedPort(std::deque<PortEvent> events) : events_(std::move(events)) {}

    bool set_dtr(bool) override { return true; }
    zezo::Result<void> write_all(std::string_view) override { return {}; }
    // Ready while scripted events remain; once quiet, as if woken.
    bool wait_for_input(zezo::platform::Wakeup&) override { return !events_.empty(); }

    ReadResult read(std::span<char> buffer) override {
        if (events_.empty()) return {ReadResult::Status::timeout, 0, 0, {}};
        PortEvent& event = events_.front();
        if (event.status != ReadResult::Status::data) {
            ReadResult result{event.status, 0, event.os_error, "scripted failure"};
            events_.pop_front();
            return result;
        }
        const std::size_t count = std::min(buffer.size(), event.bytes.size() - taken_);
        std::copy_n(event.bytes.begin() + static_cast<std::ptrdiff_t>(taken_), count, buffer.begin());
        taken_ += count;
        if (taken_ == event.bytes.size()) {
            events_.pop_front();
            taken_ = 0;
        }
        return {ReadResult::Status::data, count, 0, {}};
    }

    bool drained() const { return events_.empty(); }

private:
    std::deque<PortEvent> events_;
    std::size_t taken_ = 0;  // bytes of the front data event already handed out
};

std::deque<PortEvent> script_from(FuzzedDataProvider& input, std::size_t max_line_size) {
    std::deque<PortEvent> events;
    while (input.remaining_bytes() > 0) {
        const int kind = input.ConsumeIntegralInRange<int>(0, 63);
        if (kind < 6) {
            events.push_back({ReadResult::Status::timeout, {}});
        } else if (kind < 10) {
            events.push_back({ReadResult::Status::error, {}, ETIMEDOUT});
        } else if (kind < 14) {
            events.push_back({ReadResult::Status::error, {}, EIO});
        } else if (kind == 14) {
            // A runaway pad: one byte repeated to around the line cap.
            const char byte = input.ConsumeIntegral<char>();
            const std::size_t length =
                input.ConsumeIntegralInRange<std::size_t>(max_line_size > 4 ? max_line_size - 4 : 1, max_line_size + 4);
            events.push_back({ReadResult::Status::data, std::string(length, byte)});
        } else {
            std::string bytes = input.ConsumeRandomLengthString(64);
            if (!bytes.empty()) events.push_back({ReadResult::Status::data, std::move(bytes)});
        }
    }
    return events;
}

// What the reader must report for the script, read after read.
std::vector<LineRead> expected_reads(const std::deque<PortEvent>& events, std::size_t max_line_size) {
    std::vector<LineRead> reads;
    std::string line;
    for (const PortEvent& event : events) {
        if (event.status != ReadResult::Status::data) {
            // The seam sorts time-out codes; an error is an error, whatever its code.
            const bool timeout = event.status == ReadResult::Status::timeout;
            reads.push_back({timeout ? LineRead::Status::timed_out : LineRead::Status::failed, {}});
            line.clear();
            continue;
        }
        for (std::string_view rest = event.bytes; !rest.empty();) {
            const std::size_t feed = rest.find('\n');
            line.append(rest.substr(0, feed == std::string_view::npos ? rest.size() : feed + 1));
            rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
            if (feed == std::string_view::npos) break;
            if (line.size() > max_line_size)
                reads.push_back({LineRead::Status::too_long, {}});
            else if (!zezo::utf8::is_valid(line))
                reads.push_back({LineRead::Status::failed, {}});
            else
                reads.push_back({LineRead::Status::line, line});
            line.clear();
        }
    }
    return reads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // A cap of a few hundred bytes, not the product's megabyte: the same logic, and
    // lines over it cost nothing to build.
    const std::size_t max_line_size = input.ConsumeIntegralInRange<std::size_t>(1, 300);
    std::deque<PortEvent> events = script_from(input, max_line_size);
    const std::vector<LineRead> expected = expected_reads(events, max_line_size);

    ScriptedPort port(std::move(events));
    LineReader reader(port, nullptr, max_line_size);
    std::vector<LineRead> actual;
    // Bytes after the last line feed are a partial line that the final quiet read drops.
    while (!port.drained() || actual.size() < expected.size()) {
        actual.push_back(reader.read_line());
        if (actual.size() > expected.size() + 1) break;
    }
    if (!actual.empty() && actual.size() == expected.size() + 1 && actual.back().status == LineRead::Status::timed_out)
        actual.pop_back();

    if (actual.size() != expected.size()) std::abort();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (actual[i].status != expected[i].status || actual[i].text != expected[i].text) std::abort();
    }
    return 0;
}
