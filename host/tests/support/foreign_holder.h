#pragma once
// Another program holding a serial port the way ours does (exclusive flag plus an
// advisory lock), or only keeping it open as `cat` would: a child process running
// the stand-in program serial-monitor-stand-in, until destroyed.

#include <sys/types.h>

#include <string>

namespace zezo::testing {

class ForeignHolder {
public:
    enum class Grip { exclusive, open_only };

    // The holder's name, as the system gives its executable's.
    static constexpr const char* program = "serial-monitor-stand-in";

    explicit ForeignHolder(const std::string& node, Grip grip = Grip::exclusive);
    ~ForeignHolder();
    ForeignHolder(const ForeignHolder&) = delete;
    ForeignHolder& operator=(const ForeignHolder&) = delete;

    // Whether the child opened the node (and, for an exclusive grip, flagged and locked it).
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

}  // namespace zezo::testing
