/*
 * Opens a loopback TCP connection to the port given in the environment and collects what arrives
 * on a background thread. That thread appends to received_ under mutex_ and signals changed_,
 * which is what wait_for_received sleeps on. Sending goes straight to the socket from the calling
 * thread. The reader also closes the socket, once recv reports the end or an error.
 */
#include "wine_pad_link.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <stdexcept>

namespace zezo::testing {

namespace {

// An empty variable counts as unset, so both cases fail with the same hint.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set: run under wine_pad.py");
    return value;
}

}  // namespace

WinePadLink::WinePadLink() : port_name_(variable("ZEZO_PAD_PORT")) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    const SOCKET link = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::stoi(variable("ZEZO_PAD_LINK"))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (link == INVALID_SOCKET || ::connect(link, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot reach wine_pad.py");
    socket_ = link;
    // Started last, because read_loop uses socket_ at once.
    reader_ = std::thread([this] { read_loop(); });
}

// The order matters: unplug leads to the end of input that lets read_loop return, join waits for
// that, and only then may Winsock be shut down.
WinePadLink::~WinePadLink() {
    unplug();
    reader_.join();
    WSACleanup();
}

bool WinePadLink::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // send may accept only part of the bytes, so the loop drops what went out and offers the
        // rest.
        const int sent = ::send(static_cast<SOCKET>(socket_), bytes.data(), static_cast<int>(bytes.size()), 0);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string WinePadLink::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool WinePadLink::wait_for_received(std::string_view text, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Searches everything received so far, so text that came before the call or split across two
    // reads still matches.
    return changed_.wait_for(lock, timeout, [&] { return received_.find(text) != std::string::npos; });
}

void WinePadLink::unplug() {
    // Ending our side makes the script close the line; the reader sees the end.
    ::shutdown(static_cast<SOCKET>(socket_), SD_SEND);
}

void WinePadLink::read_loop() {
    char buffer[4096];
    for (;;) {
        const int got = ::recv(static_cast<SOCKET>(socket_), buffer, sizeof buffer, 0);
        if (got <= 0) break;
        std::lock_guard lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(got));
        changed_.notify_all();
    }
    ::closesocket(static_cast<SOCKET>(socket_));
}

}  // namespace zezo::testing
