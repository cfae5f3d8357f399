/*
 * Moves standard input and output as unchanged bytes and tells whether a stream is a terminal.
 * Input is read from the descriptor, past the C library's buffer; output goes through that buffer
 * and is flushed before returning.
 */
#include "cli/standard_streams.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zezo::cli {

namespace {

constexpr int input_descriptor = 0;

// Bytes from standard input's descriptor itself: nothing stays behind in a buffer.
long read_input(char* buffer, std::size_t size) {
#ifdef _WIN32
    return _read(input_descriptor, buffer, static_cast<unsigned>(size));
#else
    // A signal can interrupt the read before any byte arrives; that is no failure, so it is tried
    // again.
    for (;;) {
        const auto got = ::read(input_descriptor, buffer, size);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
#endif
}

}  // namespace

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

Result<std::string> read_standard_input(std::size_t limit) {
#ifdef _WIN32
    _setmode(input_descriptor, _O_BINARY);
#endif
    std::string bytes;
    char buffer[64 * 1024];
    while (bytes.size() <= limit) {
        // With a limit of 10 and 8 bytes held, at most 3 are asked for: 11 bytes end the loop.
        const auto got = read_input(buffer, std::min(sizeof buffer, limit + 1 - bytes.size()));
        if (got < 0) return Failure{std::generic_category().message(errno)};
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

Result<void> write_standard_output(std::string_view bytes) {
    // Sends out earlier printed text before the mode changes.
    std::fflush(stdout);
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Cleared so that an older error is not reported as this one.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0) return {};
    const int error = errno;
    std::clearerr(stdout);
    return Failure{std::generic_category().message(error != 0 ? error : EIO)};
}

}  // namespace zezo::cli
