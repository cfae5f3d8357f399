#pragma once
// Another program holding a serial port: the way ours does (exclusive flag plus an
// advisory lock), or with neither, as terminal programs and cat do. A child process
// under a name of its own, until destroyed.

#include <sys/types.h>

#include <string>

namespace zezo::testing {

class ForeignHolder {
public:
    enum class Locks { taken, none };

    explicit ForeignHolder(const std::string& node, const char* program = "serial-monitor", Locks locks = Locks::taken);
    ~ForeignHolder();
    ForeignHolder(const ForeignHolder&) = delete;
    ForeignHolder& operator=(const ForeignHolder&) = delete;

    // Whether the child opened the node (and flagged and locked it, if asked).
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

}  // namespace zezo::testing
