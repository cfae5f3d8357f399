#pragma once
// Another program holding a serial port the way ours does (exclusive flag plus an
// advisory lock): a child process under a name of its own, until destroyed.

#include <sys/types.h>

#include <string>

namespace zezo::testing {

class ForeignHolder {
public:
    explicit ForeignHolder(const std::string& node, const char* program = "serial-monitor");
    ~ForeignHolder();
    ForeignHolder(const ForeignHolder&) = delete;
    ForeignHolder& operator=(const ForeignHolder&) = delete;

    // Whether the child opened, flagged and locked the node.
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

}  // namespace zezo::testing
