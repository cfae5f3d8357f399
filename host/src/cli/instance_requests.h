#pragma once
// What a command line asks of the instance of the program that runs (window or
// background), over the single-instance channel: the connection as its listener
// sees it, and an upload in that instance's turn at the port, so that the listener and
// the upload never fight over it. One JSON object a request, one a line of answer.

#include <filesystem>
#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "activity.h"
#include "layout_upload.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/single_instance.h"
#include "shared_state.h"
#include "upload_and_back_up.h"

namespace zezo::cli {

// Hears the stored layout of each upload the pad confirmed, on the upload's thread.
using LayoutConfirmed = std::function<void(std::string_view stored_layout)>;

// The parts of the running instance that answer.
struct InstanceParts {
    ConnectionState& connection;
    WritingLock& writing_lock;
    std::filesystem::path data_folder;  // where the page's data and the backups live
    platform::SerialPorts& ports = platform::system_serial_ports();
    platform::Clock& clock = platform::system_clock();
    LayoutConfirmed layout_confirmed = {};  // empty: nobody listens
    Activity* activity = nullptr;           // hears each upload; answers `activity` requests
};

// The requests' texts. `activity` asks for the events changed after `since`, and
// with `follow` for every later one as it comes, until the asker leaves.
std::string status_request();
std::string upload_request(std::string_view payload, std::string_view stored_layout);
std::string activity_request(bool follow, std::uint64_t since);

// Answers one request, in the running instance. An upload goes as the Save button's does
// (upload_and_back_up), and `layout_confirmed` hears it before the asker does.
// `asker_left` is asked for once the asker has gone (interrupted, or tired of
// waiting): an upload still queued is then withdrawn.
void answer_request(const std::string& request, const std::function<bool(std::string_view line)>& answer,
                    const InstanceParts& parts, const std::stop_token& asker_left = {});

// What a running instance serves command lines with: its listener's connection, its
// turns at the port, and the backups in `data_folder`; `layout_confirmed` hears each
// layout a command had the pad confirm (the window shows it).
platform::CommandRequestHandler request_handler(std::shared_ptr<ConnectionState> connection,
                                                std::shared_ptr<WritingLock> writing_lock,
                                                std::filesystem::path data_folder, std::shared_ptr<Activity> activity,
                                                LayoutConfirmed layout_confirmed = {});

// One line of an answer, read by the command line.
struct AnswerLine {
    std::optional<UploadProgress> progress;  // an upload's progress
    std::optional<UploadOutcome> ended;      // how the upload ended
    std::optional<std::string> status;       // the answer to status: {"port", "problem", "uploading"} as JSON
    std::optional<ActivityEvent> event;      // an event of the activity
    bool activity_end = false;               // the last line of the activity's listing
};
AnswerLine read_answer_line(std::string_view line);

}  // namespace zezo::cli
