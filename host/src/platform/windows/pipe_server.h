#pragma once
// Who stands behind a named pipe. A pipe's name is the machine's: another user may
// make it first under the name we use, so a client checks whose pipe it reached
// before it sends anything. The owner of the pipe is that check, not the process
// that made it: the process that serves the pipe hands it on to the next program
// and ends. For the Windows seams only.

#include <optional>
#include <string>

namespace zezo::platform {

// The security identifier (SID) of the user this process runs as, in its binary
// form; empty when the system does not say.
std::string this_process_user();

// The security descriptor (SDDL) for a pipe of ours: this user its owner, and no
// one else may open it. Nothing when the system does not say who we are.
std::optional<std::wstring> own_pipe_security();

// Whether `pipe` (a client's handle) is a named pipe owned by `user` (a SID in
// binary form): made by that user, who named itself its owner. False whenever that
// cannot be told: the handle is no pipe's client end, or its owner may not be read.
bool pipe_owned_by(void* pipe, const std::string& user);

}  // namespace zezo::platform
