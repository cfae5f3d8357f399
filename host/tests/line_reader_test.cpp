/*
 * Feeds a LineReader from a scripted serial port and checks how chunks of bytes become lines,
 * time-outs and failures. Each test lists what the port's reads will give, in order, then calls
 * read_line step by step and compares status and text. Bytes behind a line end stay with the
 * reader for the next call, so every expectation depends on the calls before it. The port's log
 * counts reads and idle waits, which tells a buffered line from a fresh read.
 */
#include "line_reader.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "fake_serial.h"

namespace zezo {
namespace {

using Status = LineRead::Status;
using testing::FakeRead;

// A reader over a scripted port.
struct Reader {
    std::shared_ptr<testing::FakePortLog> log;
    std::unique_ptr<platform::SerialPort> port;
    // Declared after the port it is built on, so it is destroyed before it.
    std::unique_ptr<LineReader> reader;

    platform::Wakeup wakeup;

    explicit Reader(std::deque<FakeRead> reads, bool idle_wakeup = false) {
        // Local on purpose: the port and its log are held by the members and go on after this
        // object ends with the constructor.
        testing::FakeSerialPorts ports;
        log = ports.accept("COM7", std::move(reads));
        port = ports.open("COM7", std::chrono::milliseconds(50)).value();
        reader = std::make_unique<LineReader>(*port, idle_wakeup ? &wakeup : nullptr);
    }
};

TEST(LineReader, WaitsForALinesFirstByteWithoutATimeOutButNotForTheRest) {
    Reader r({FakeRead::data("LAUNCH"), FakeRead::timeout(), FakeRead::data("x\n")}, true);
    EXPECT_EQ(r.reader->read_line().status, Status::timed_out) << "a pause inside a line still ends it";
    EXPECT_EQ(r.log->idle_waits, 0u);
    EXPECT_EQ(r.reader->read_line().text, "x\n");
    EXPECT_EQ(r.log->read_calls, 3u);

    // Nothing more: the wait ends only when woken, and nothing is read.
    EXPECT_EQ(r.reader->read_line().status, Status::timed_out);
    EXPECT_EQ(r.log->idle_waits, 1u);
    EXPECT_EQ(r.log->read_calls, 3u);
}

TEST(LineReader, SplitsABurstIntoLinesAndKeepsTheRestBuffered) {
    Reader r({FakeRead::data("one\r\ntwo\nthr"), FakeRead::data("ee\n")});
    const auto first = r.reader->read_line();
    EXPECT_EQ(first.status, Status::line);
    EXPECT_EQ(first.text, "one\r\n");
    EXPECT_EQ(r.reader->read_line().text, "two\n");
    EXPECT_EQ(r.log->read_calls, 1u) << "the second line was already buffered";
    EXPECT_EQ(r.reader->read_line().text, "three\n");
    EXPECT_EQ(r.reader->read_line().status, Status::timed_out);
}

TEST(LineReader, ReadsAtMostItsBufferAtATime) {
    const std::string long_line = std::string(10000, 'x') + "\n";
    Reader r({FakeRead::data(long_line)});
    EXPECT_EQ(r.reader->read_line().text, long_line);
    // 8192 bytes come first, the other 1809 with the second read.
    EXPECT_EQ(r.log->read_calls, 2u) << "10001 bytes take two reads of at most 8192";
}

TEST(LineReader, AFailurePartwayThroughALineLosesThatPart) {
    // The time-out drops the 15 bytes read so far, so what follows comes back as a line of its
    // own, with status line.
    Reader r({FakeRead::data("LAUNCH_APP:C:\\a"), FakeRead::timeout(), FakeRead::data("pp.exe\n")});
    EXPECT_EQ(r.reader->read_line().status, Status::timed_out);
    const auto rest = r.reader->read_line();
    EXPECT_EQ(rest.status, Status::line);
    EXPECT_EQ(rest.text, "pp.exe\n");
}

TEST(LineReader, ReportsTheReadFailureOverInvalidBytesTakenSoFar) {
    Reader r({FakeRead::data("\xFF\xFE"), FakeRead::timeout(), FakeRead::data("\xFF\n")});
    EXPECT_EQ(r.reader->read_line().status, Status::timed_out);
    EXPECT_EQ(r.reader->read_line().status, Status::failed) << "a complete line that is not UTF-8";
}

TEST(LineReader, DropsLinesAboveTheCapWholeAndReadsOn) {
    const std::size_t cap = LineReader::default_max_line_size;
    // The cap counts the line end: cap - 1 letters and the newline make exactly cap bytes.
    const std::string at_cap = std::string(cap - 1, 'a') + "\n";
    // The runaway line spans three reads and has 2 * cap + 2 bytes. Its end shares a chunk with
    // the next line, which must survive the dropping.
    Reader r({FakeRead::data(at_cap), FakeRead::data(std::string(cap, 'b')), FakeRead::data(std::string(cap, 'c')),
              FakeRead::data("c\nLAUNCH_APP:x\n")});
    EXPECT_EQ(r.reader->read_line().text, at_cap) << "a line of the cap's length is kept";
    const auto runaway = r.reader->read_line();
    EXPECT_EQ(runaway.status, Status::too_long);
    EXPECT_TRUE(runaway.text.empty());
    EXPECT_EQ(r.reader->read_line().text, "LAUNCH_APP:x\n") << "reading goes on after the dropped line";
}

TEST(LineReader, AnOverlongLineCutByATimeOutIsDroppedLikeAnyPartialLine) {
    Reader r({FakeRead::data(std::string(LineReader::default_max_line_size + 5, 'b')), FakeRead::timeout(),
              FakeRead::data("tail\n")});
    // The time-out wins over too_long, as no line end was seen. It also ends the dropping, or
    // "tail" would be lost with the rest.
    EXPECT_EQ(r.reader->read_line().status, Status::timed_out);
    EXPECT_EQ(r.reader->read_line().text, "tail\n");
}

TEST(LineReader, OnlyTheSeamsTimeOutCountsAsOne) {
    // The seam sorts the system's error codes; every failure it reports as an error
    // ends the connection, whatever its code.
    Reader r({FakeRead::timeout(), FakeRead::error(ETIMEDOUT), FakeRead::error(EIO), FakeRead::error()});
    EXPECT_EQ(r.reader->read_line().status, Status::timed_out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.reader->read_line().status, Status::failed) << i;
}

}  // namespace
}  // namespace zezo
