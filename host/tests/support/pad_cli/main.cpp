// simulated-pad: runs a command beside simulated pads, for tests written in other
// languages (the whole-application tests start the real program through it).
//
//   simulated-pad --control SOCKET [--pad PAD]... -- COMMAND [ARG]...
//
// PAD is a device name under /dev followed by options, each after a colon:
// vendor=HEX, product=HEX, native, bluetooth, unplugged, group=NAME and mode=OCTAL
// (the node's), held (another program holds it from the start; see "hold")
// (e.g. ttyACM0:vendor=2e8a).
// The command runs in the pads' private mount namespace with the modem shim
// preloaded; the tool ends with the command's exit status, and the command dies
// with the tool. While it runs, a driving script acts as the pads through the Unix
// socket: one JSON object a line in, one JSON object a line out.
//
//   {"command":"plug"|"unplug"|"stop_reading"|"resume_reading","pad":NAME}  -> {"ok":true}
//   {"command":"port","pad":NAME}  -> {"ok":true,"port":"/dev/NAME","device":"/dev/pts/N"}
//                                     (device: what the node is bound to, seen from outside)
//   {"command":"send","pad":NAME,"text":T | "hex":H}      -> {"ok":BOOL,"sent_at_ns":NS}
//   {"command":"received","pad":NAME}                     -> {"ok":true,"hex":H}  (and forgets it)
//   {"command":"wait","pad":NAME,"text":T | "hex":H,"timeout_ms":MS}
//                                                         -> {"ok":BOOL,"hex":H}  (all received so far)
//   {"command":"answer","pad":NAME,"trigger":T,"reply":R}  -> {"ok":true}  (R sent once T has arrived)
//   {"command":"arrivals","pad":NAME}  -> {"ok":true,"lines_ns":[NS...],"answered_ns":NS|null}
//   {"command":"hold","pad":NAME}      -> {"ok":true,"pid":PID}  (serial-monitor-stand-in
//                                         holds the port as ours would, exclusively)
//   {"command":"holder","pad":NAME}    -> {"ok":true,"pid":PID|null}
//   {"command":"release","pad":NAME}   -> {"ok":true}  (that process ends)
// Times are CLOCK_MONOTONIC in nanoseconds: when the send began, when each line feed
// from the program arrived, when the answer left.
// A failed request answers {"ok":false,"error":TEXT}.

#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foreign_holder.h"
#include "pad_process.h"
#include "simulated_pad.h"

namespace {

using nlohmann::json;
using zezo::testing::ForeignHolder;
using zezo::testing::PadOptions;
using zezo::testing::PadTransport;
using zezo::testing::SimulatedPad;

// Turns the command line into simulated pads, starts the command beside them and answers JSON
// requests about the pads until that command exits. main first enters the private mount namespace,
// then creates the pads, applies the initial holds, opens the control socket and forks the
// command; these steps depend on that order. From then on a single thread in serve polls the
// socket, splits the input into lines and passes each parsed one to Controller, which acts on the
// pad it names. The global child links serve, the signal handler and main's failure path.
struct Arguments {
    std::string control_path;
    std::vector<PadOptions> pads;
    std::vector<std::string> held;  // pads another program holds from the start
    std::vector<char*> command;
};

// Splits the description at colons: the first part is the name, the later ones are options. `held`
// is set through the reference because PadOptions has no field for it, and is left untouched when
// the option is absent.
PadOptions parse_pad(const std::string& description, bool& held) {
    PadOptions options;
    std::size_t start = 0;
    bool first = true;
    // The `<=` gives an empty last part its turn, so an empty description is rejected as a bad
    // name and "ttyACM0:" as an unknown option. Without a further colon, end is the size and start
    // becomes size + 1, which ends the loop.
    while (start <= description.size()) {
        const std::size_t end = std::min(description.find(':', start), description.size());
        const std::string part = description.substr(start, end - start);
        if (first) {
            if (part.empty() || part.find('/') != std::string::npos)
                throw std::invalid_argument("bad pad name: " + description);
            options.name = part;
            first = false;
        } else if (part.rfind("vendor=", 0) == 0) {
            options.vendor_id = static_cast<std::uint16_t>(std::stoul(part.substr(7), nullptr, 16));
        } else if (part.rfind("product=", 0) == 0) {
            options.product_id = static_cast<std::uint16_t>(std::stoul(part.substr(8), nullptr, 16));
        } else if (part == "native") {
            options.transport = PadTransport::native;
        } else if (part == "bluetooth") {
            options.transport = PadTransport::bluetooth;
        } else if (part == "unplugged") {
            options.plugged = false;
        } else if (part.rfind("group=", 0) == 0) {
            options.group = part.substr(6);
        } else if (part.rfind("mode=", 0) == 0) {
            // The digits are read as octal, as chmod takes them: mode=660 gives 0660, which is 432
            // in decimal.
            options.mode = static_cast<unsigned>(std::stoul(part.substr(5), nullptr, 8));
        } else if (part == "held") {
            held = true;
        } else {
            throw std::invalid_argument("unknown pad option: " + part);
        }
        start = end + 1;
    }
    return options;
}

// Options end at "--", and whatever follows is the command, even if it looks like an option.
// Without a "--" the index reaches argc, the command stays empty and the usage text is thrown.
Arguments parse_arguments(int argc, char** argv) {
    Arguments arguments;
    int index = 1;
    for (; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--") {
            ++index;
            break;
        }
        // Each option takes a value, so this one check guards both `argv[++index]` reads below. It
        // comes after the test for "--", which takes none.
        if (index + 1 >= argc) throw std::invalid_argument("missing value after " + argument);
        if (argument == "--control") {
            arguments.control_path = argv[++index];
        } else if (argument == "--pad") {
            bool held = false;
            arguments.pads.push_back(parse_pad(argv[++index], held));
            if (held) arguments.held.push_back(arguments.pads.back().name);
        } else {
            throw std::invalid_argument("unknown option: " + argument);
        }
    }
    for (; index < argc; ++index) arguments.command.push_back(argv[index]);
    // execvp needs a null pointer at the end of the list. It counts in the size, so fewer than two
    // entries means that no command was given. The other entries point into argv and are not
    // copies.
    arguments.command.push_back(nullptr);
    if (arguments.control_path.empty() || arguments.command.size() < 2) {
        throw std::invalid_argument("usage: simulated-pad --control SOCKET [--pad PAD]... -- COMMAND [ARG]...");
    }
    return arguments;
}

std::string to_hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Going through unsigned char keeps bytes from 0x80 up from becoming negative indexes: 0xE9
    // gives digits 14 and 9, "e9".
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

std::string from_hex(const std::string& hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

class Controller {
public:
    // Keeps a reference to the map, so the map must outlive the controller; main declares it first
    // for that.
    explicit Controller(std::map<std::string, std::unique_ptr<SimulatedPad>>& pads) : pads_(pads) {}

    // The new holder enters the map only once it reports that it holds the port. On failure the
    // exception destroys it and leaves an earlier entry for this pad as it was.
    std::int64_t hold(const std::string& name) {
        const SimulatedPad& pad = find(name);
        auto holder = std::make_unique<ForeignHolder>(pad.port_name());
        if (!holder->held()) throw std::runtime_error("could not hold " + pad.port_name());
        const std::int64_t pid = holder->pid();
        holders_[name] = std::move(holder);
        return pid;
    }

    // Failures leave as replies, not exceptions: a missing key, a wrong type, an unknown pad or
    // bad hex all end in the catch below. Commands without a result of their own fall through the
    // chain to the plain ok at its end.
    json handle(const json& request) {
        try {
            const std::string command = request.at("command").get<std::string>();
            // The pad is looked up before the command is compared, so every request needs a valid
            // "pad", and an unknown pad is reported ahead of an unknown command.
            SimulatedPad& pad = find(request.at("pad").get<std::string>());
            if (command == "plug")
                pad.plug();
            else if (command == "unplug")
                pad.unplug();
            else if (command == "stop_reading")
                pad.stop_reading();
            else if (command == "resume_reading")
                pad.resume_reading();
            else if (command == "port")
                return {{"ok", true}, {"port", pad.port_name()}, {"device", pad.device_path()}};
            else if (command == "send") {
                // Taken before the call because send can block until the host takes the bytes; a
                // later reading would include that wait.
                const auto started = nanoseconds(std::chrono::steady_clock::now());
                return {{"ok", pad.send(payload(request))}, {"sent_at_ns", started}};
            } else if (command == "answer") {
                pad.answer_when_received(request.at("trigger").get<std::string>(),
                                         request.at("reply").get<std::string>());
            } else if (command == "arrivals") {
                json lines = json::array();
                for (const auto arrived : pad.line_arrivals()) lines.push_back(nanoseconds(arrived));
                const auto answered = pad.answered_at();
                return {{"ok", true},
                        {"lines_ns", lines},
                        {"answered_ns", answered ? json(nanoseconds(*answered)) : json()}};
            } else if (command == "received")
                return {{"ok", true}, {"hex", to_hex(pad.take_received())}};
            else if (command == "hold")
                return {{"ok", true}, {"pid", hold(request.at("pad").get<std::string>())}};
            else if (command == "holder") {
                const auto held = holders_.find(request.at("pad").get<std::string>());
                return {{"ok", true}, {"pid", held == holders_.end() ? json() : json(held->second->pid())}};
            } else if (command == "release")
                holders_.erase(request.at("pad").get<std::string>());
            else if (command == "wait") {
                // This blocks serve's only thread: until the text arrives or the timeout passes,
                // no other client is answered and the command's exit goes unnoticed.
                const bool arrived = pad.wait_for_received(
                    payload(request), std::chrono::milliseconds(request.at("timeout_ms").get<long>()));
                return {{"ok", arrived}, {"hex", to_hex(pad.received())}};
            } else {
                throw std::invalid_argument("unknown command: " + command);
            }
            return {{"ok", true}};
        } catch (const std::exception& failure) {
            return {{"ok", false}, {"error", failure.what()}};
        }
    }

private:
    SimulatedPad& find(const std::string& name) {
        const auto found = pads_.find(name);
        if (found == pads_.end()) throw std::invalid_argument("no pad named " + name);
        return *found->second;
    }

    // steady_clock is CLOCK_MONOTONIC, which other processes can read too.
    static std::int64_t nanoseconds(std::chrono::steady_clock::time_point at) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    }

    // "hex" wins when both keys are present. It can carry bytes that a JSON string, being Unicode
    // text, cannot: "ff0a" becomes the two bytes 0xFF and 0x0A.
    static std::string payload(const json& request) {
        if (request.contains("hex")) return from_hex(request.at("hex").get<std::string>());
        return request.at("text").get<std::string>();
    }

    std::map<std::string, std::unique_ptr<SimulatedPad>>& pads_;
    // Keyed by pad name, with at most one holder a pad. Erasing an entry destroys its holder;
    // erasing a name that is not there does nothing, so "release" still answers ok.
    std::map<std::string, std::unique_ptr<ForeignHolder>> holders_;
};

int listen_on(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The `>=` leaves room for the terminating NUL that strcpy writes: with a 108-byte sun_path,
    // the longest accepted path has 107 bytes.
    if (path.size() >= sizeof address.sun_path) throw std::invalid_argument("control socket path too long");
    std::strcpy(address.sun_path, path.c_str());
    // Close-on-exec keeps the command from inheriting the listening socket. The unlink that
    // follows removes a socket file left at this path, which would make bind fail.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        throw std::runtime_error("control socket " + path + ": " + std::strerror(errno));
    }
    return fd;
}

// Global because a signal handler receives nothing but the signal number. It stays -1 until start
// returns.
pid_t child = -1;

void forward_signal(int signal) {
    // The check matters: kill with -1 would signal every process this one may signal. The tool
    // itself does not end here; serve goes on until the command has exited.
    if (child > 0) ::kill(child, signal);
}

pid_t start(std::vector<char*>& command) {
    // Done before the fork, since changing the environment is not async-signal-safe; the child
    // inherits the result and the shim loads at exec.
    zezo::testing::add_modem_shim_to_environment();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec: the pads' threads exist.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come. The child then
        // has another parent than the pid saved before the fork, and exits.
        if (::getppid() != parent) ::_exit(127);
        ::execvp(command[0], command.data());
        ::_exit(127);
    }
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    return pid;
}

// Serves control connections until the command ends; returns its exit status.
int serve(int listen_fd, Controller& controller) {
    struct Client {
        int fd;
        // Bytes received after the last complete line, kept until their line feed arrives.
        std::string pending;
    };
    std::vector<Client> clients;
    for (;;) {
        int status = 0;
        // Checked on each round without blocking; the 100 ms limit on poll below bounds how long
        // an idle loop takes to notice the exit.
        if (::waitpid(child, &status, WNOHANG) == child) {
            for (const Client& client : clients) ::close(client.fd);
            // A command killed by a signal is reported as shells do: SIGKILL, number 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // Rebuilt each round with the listener at index 0, so the entry at i belongs to clients[i
        // - 1].
        std::vector<pollfd> watched{{listen_fd, POLLIN, 0}};
        for (const Client& client : clients) watched.push_back({client.fd, POLLIN, 0});
        // Covers the timeout and also a poll interrupted by a forwarded signal; both go back to
        // the waitpid above.
        if (::poll(watched.data(), watched.size(), 100) <= 0) continue;
        if (watched[0].revents & POLLIN) {
            const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            // Appended behind the clients already watched, so the index pairing holds; the
            // newcomer is first read in the next round.
            if (fd >= 0) clients.push_back({fd, {}});
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            // Accepts hang-ups and errors as well as input; read then returns 0 or -1 and the
            // client is closed.
            if (!watched[i].revents) continue;
            Client& client = clients[i - 1];
            char buffer[4096];
            const ssize_t got = ::read(client.fd, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(client.fd);
                // Only marked here, because erasing inside the loop would shift the clients
                // against `watched`; the marked ones are removed after it.
                client.fd = -1;
                continue;
            }
            client.pending.append(buffer, static_cast<std::size_t>(got));
            // One read may bring several requests or part of one: after a full line and a half,
            // the first is answered and the half stays in pending.
            for (std::size_t end; (end = client.pending.find('\n')) != std::string::npos;) {
                const std::string line = client.pending.substr(0, end);
                client.pending.erase(0, end + 1);
                // The false turns parse errors into a discarded value instead of an exception,
                // which would leave serve and end the tool.
                const json request = json::parse(line, nullptr, false);
                const json reply =
                    request.is_discarded() ? json{{"ok", false}, {"error", "not JSON"}} : controller.handle(request);
                const std::string text = reply.dump() + "\n";
                // MSG_NOSIGNAL makes a send to a client that has gone return an error; otherwise
                // SIGPIPE would end the tool.
                if (::send(client.fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
                    break;
                }
            }
        }
        std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Arguments arguments = parse_arguments(argc, argv);
        // Must precede the pads, since each has a reading thread and the namespace can only be
        // entered before a thread starts.
        if (auto failure = zezo::testing::enter_private_mount_namespace()) throw std::runtime_error(*failure);

        std::map<std::string, std::unique_ptr<SimulatedPad>> pads;
        for (const PadOptions& options : arguments.pads) {
            if (pads.count(options.name)) throw std::invalid_argument("pad named twice: " + options.name);
            pads.emplace(options.name, std::make_unique<SimulatedPad>(options));
        }
        // Declared after the pads, so it is destroyed before them and its holders go while the
        // pads still exist.
        Controller controller(pads);
        // Holds are in place before the command starts, so it finds these ports taken from its
        // first look. A failed hold ends the tool.
        for (const std::string& name : arguments.held) controller.hold(name);
        const int listen_fd = listen_on(arguments.control_path);
        // Installed before the fork; exec resets caught signals to their defaults, so the command
        // does not keep this handler.
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, forward_signal);
        child = start(arguments.command);
        const int status = serve(listen_fd, controller);
        ::close(listen_fd);
        ::unlink(arguments.control_path.c_str());
        return status;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "simulated-pad: %s\n", failure.what());
        // The command may already be running when serve throws, and it must not outlive the tool.
        // Status 125 marks the tool's own failure, apart from the 127 of a command that could not
        // be executed.
        if (child > 0) ::kill(child, SIGKILL);
        return 125;
    }
}
