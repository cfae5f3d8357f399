#pragma once
// What a command line asks of the copy of the program that runs (window or
// background), over the single-instance channel: the connection as its listener
// sees it, and an upload in that copy's turn at the port, so that the listener and
// the upload never fight over it. One JSON object a request, one a line of answer.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "layout_upload.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/single_instance.h"
#include "shared_state.h"

namespace zezo::cli {

// The parts of the running copy that answer.
struct CopyParts {
    ConnectionState& connection;
    WritingLock& writing_lock;
    std::filesystem::path data_folder;  // where the page's data and the backups live
    platform::SerialPorts& ports = platform::system_serial_ports();
    platform::Clock& clock = platform::system_clock();
};

// Uploads a layout payload with the Save button's frame, pacing and confirmation, and
// keeps `stored_layout` as a backup once the pad confirms. Nothing on success, else
// the upload's failure text.
std::optional<std::string> upload_and_back_up(std::string_view payload, std::string_view stored_layout,
                                              const CopyParts& parts, const UploadProgressReport& report = {});

// The requests' texts.
std::string status_request();
std::string upload_request(std::string_view payload, std::string_view stored_layout);

// Answers one request, in the running copy.
void answer_request(const std::string& request, const std::function<bool(std::string_view line)>& answer,
                    const CopyParts& parts);

// What a running copy serves command lines with: its listener's connection, its
// turns at the port, and the backups in `data_folder`.
platform::CommandRequestHandler request_handler(std::shared_ptr<ConnectionState> connection,
                                                std::shared_ptr<WritingLock> writing_lock,
                                                std::filesystem::path data_folder);

// One line of an answer, read by the command line.
struct AnswerLine {
    std::optional<UploadProgress> progress;  // an upload's progress
    bool done = false;                       // the upload ended: `failure` says how
    std::optional<std::string> failure;
    std::optional<std::string> status;  // the answer to status: {"port", "problem"} as JSON
};
AnswerLine read_answer_line(std::string_view line);

}  // namespace zezo::cli
