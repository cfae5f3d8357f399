/*
 * Simulates a serial pad with a pseudo-terminal whose slave is bound to a /dev name and described
 * in a fake sysfs tree. One Stage per process builds the mounts when the first pad is constructed;
 * each pad then adds and removes its own entries there. While plugged, a reader thread drains the
 * master into received_, sends the armed answer and notifies waiters, with mutex_ guarding the
 * state it shares with the test. plug() starts that thread last, and unplug() joins it before
 * closing the descriptors.
 */
#include "simulated_pad.h"

#include "pad_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace zezo::testing {

namespace {

namespace fs = std::filesystem;

// Takes the reason from errno, so it must run before another call can overwrite it.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("simulated pad: " + what + ": " + std::strerror(errno));
}

void check(int result, const std::string& what) {
    if (result < 0) fail(what);
}

void write_file(const fs::path& path, const std::string& content) { std::ofstream(path) << content << '\n'; }

// Four lowercase digits with leading zeros, plus the terminator: 0x239A gives "239a" and 0x1 gives
// "0001".
std::string hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// The process-wide stage for pads: a tmpfs holding the fake sysfs tree, its class
// folder mounted over /sys/class/tty, and a tmpfs /dev that mirrors the real one so
// pad nodes can be added under any name.
class Stage {
public:
    // Built on first use and kept until the process exits. If the constructor throws, the next
    // call tries again.
    static Stage& get() {
        static Stage stage;
        return stage;
    }

    std::string next_name() { return "ttyACM" + std::to_string(next_index_++); }

    // Creates the device folders that libserialport reads; returns the tty folder.
    fs::path add_device(const std::string& name, const PadOptions& options) {
        // Counts from 1 and gives each device a bus of its own, so the first USB pad sits in
        // usb1/1-1 with its interface in 1-1:1.0.
        const int bus = ++devices_;
        fs::path interface;
        switch (options.transport) {
        case PadTransport::usb: {
            // libserialport calls a port USB when its class link points below a "usb"
            // folder, and reads the IDs from the folders above the port's device.
            const fs::path device = root_ / "devices/pci0000:00/0000:00:14.0" / ("usb" + std::to_string(bus)) /
                                    (std::to_string(bus) + "-1");
            fs::create_directories(device);
            write_file(device / "idVendor", hex4(options.vendor_id));
            write_file(device / "idProduct", hex4(options.product_id));
            write_file(device / "busnum", std::to_string(bus));
            write_file(device / "devnum", "2");
            write_file(device / "manufacturer", "Simulated");
            write_file(device / "product", "Simulated pad");
            write_file(device / "serial", "PAD" + std::to_string(bus));
            interface = device / (std::to_string(bus) + "-1:1.0");
            break;
        }
        case PadTransport::bluetooth:
            interface = root_ / "devices/platform/bluetooth" / ("hci" + std::to_string(bus));
            break;
        case PadTransport::native: interface = root_ / "devices/pnp0" / ("00:0" + std::to_string(bus)); break;
        }
        const fs::path tty = interface / "tty" / name;
        fs::create_directories(tty);
        // The link resolves from the folder that holds it: two levels up from
        // <interface>/tty/<name> is the interface folder.
        fs::create_directory_symlink("../..", tty / "device");
        return tty;
    }

    void attach(const std::string& name, const fs::path& tty, const std::string& slave_path) {
        // Absolute, or it would resolve inside the real /sys.
        fs::create_directory_symlink(tty, root_ / "class" / name);
        const fs::path node = fs::path("/dev") / name;
        // A bind mount needs an existing target, so an empty file is made to carry the slave.
        const int fd = ::open(node.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        check(fd, "creating " + node.string());
        ::close(fd);
        check(::mount(slave_path.c_str(), node.c_str(), nullptr, MS_BIND, nullptr), "binding " + node.string());
    }

    // Like a real unplug: the class entry and the node go away.
    void detach(const std::string& name) {
        // Removes just the link; the device folder stays for the next plug.
        fs::remove(root_ / "class" / name);
        const fs::path node = fs::path("/dev") / name;
        ::umount2(node.c_str(), MNT_DETACH);
        // The unmount has to come first, because a file that is still a mount point cannot be
        // removed. MNT_DETACH lets it succeed even while the host holds the port open.
        fs::remove(node);
    }

private:
    Stage() {
        if (!in_private_mount_namespace()) {
            // No system call has failed at this point, so errno is set by hand for fail() to
            // report.
            errno = EPERM;
            fail("refusing to change /sys and /dev outside a private mount namespace");
        }
        // Digits only: libserialport classifies ports by words in this path.
        root_ = fs::path("/tmp") / ("zezo-pads-" + std::to_string(::getpid()));
        fs::create_directories(root_);
        check(::mount("tmpfs", root_.c_str(), "tmpfs", 0, "mode=755"), "mounting " + root_.string());
        fs::create_directories(root_ / "class");
        fs::create_directories(root_ / "devices");
        // Binding the folder once is enough: links that attach() later adds under root_/class show
        // up in /sys/class/tty too. The machine's own ports are hidden from this process.
        check(::mount((root_ / "class").c_str(), "/sys/class/tty", nullptr, MS_BIND, nullptr),
              "binding /sys/class/tty");
        mirror_dev();
    }

    ~Stage() {
        ::umount2(root_.c_str(), MNT_DETACH);
        ::rmdir(root_.c_str());
    }

    void mirror_dev() {
        const fs::path original = root_ / "dev";
        fs::create_directories(original);
        // The real /dev is bound aside before the tmpfs covers it, or its nodes would be out of
        // reach. MS_REC brings along the mounts below it, such as /dev/pts.
        check(::mount("/dev", original.c_str(), nullptr, MS_BIND | MS_REC, nullptr), "binding /dev aside");
        check(::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=755"), "mounting a tmpfs on /dev");
        for (const auto& entry : fs::directory_iterator(original)) {
            const fs::path target = fs::path("/dev") / entry.path().filename();
            if (entry.path().filename() == "ptmx") {
                // The kernel looks for devpts beside the ptmx node that was opened.
                fs::create_symlink("pts/ptmx", target);
                continue;
            }
            if (entry.is_symlink()) {
                // Links are copied as links, since mount would follow them and bind their target
                // instead.
                fs::create_symlink(fs::read_symlink(entry.path()), target);
                continue;
            }
            // The mount target must match its source: a folder for a folder, a plain file for
            // anything else.
            if (entry.is_directory()) {
                fs::create_directory(target);
            } else {
                const int fd = ::open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                check(fd, "creating " + target.string());
                ::close(fd);
            }
            check(::mount(entry.path().c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr),
                  "binding " + target.string());
        }
        ::umount2(original.c_str(), MNT_DETACH);
    }

    fs::path root_;
    int next_index_ = 0;
    int devices_ = 0;
};

}  // namespace

// Name and port_name_ are settled here and stay the same across replugs. A pad with plugged set to
// false still creates the Stage, so the namespace check applies to it as well.
SimulatedPad::SimulatedPad(PadOptions options) : options_(std::move(options)) {
    Stage& stage = Stage::get();
    if (options_.name.empty()) options_.name = stage.next_name();
    port_name_ = "/dev/" + options_.name;
    if (options_.plugged) plug();
}

SimulatedPad::~SimulatedPad() { unplug(); }

bool SimulatedPad::is_plugged() const {
    std::lock_guard lock(mutex_);
    return master_fd_ >= 0;
}

// Sets up the line fully before the host can find it: terminal first, then the /dev and sysfs
// entries, then the reader. The check and the later assignment are separate steps, so plug() and
// unplug() must not overlap.
void SimulatedPad::plug() {
    if (is_plugged()) return;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    check(master, "opening a pseudo-terminal");
    // The slave can be opened only after grantpt and unlockpt.
    check(::grantpt(master), "grantpt");
    check(::unlockpt(master), "unlockpt");
    char slave_path[64];
    if (::ptsname_r(master, slave_path, sizeof slave_path) != 0) fail("ptsname");
    const int slave = ::open(slave_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    check(slave, std::string("opening ") + slave_path);
    // A pad's USB line passes bytes untouched: no echo, no line editing, no CR/LF mapping.
    termios settings{};
    check(::tcgetattr(slave, &settings), "tcgetattr");
    ::cfmakeraw(&settings);
    check(::tcsetattr(slave, TCSANOW, &settings), "tcsetattr");
    // A pad keeps no descriptor of its own node, or the program would rightly see
    // another holder of the port. What the pad sends while nobody has the port open
    // waits in the line's buffer for the next opener, as on a real pad.
    ::close(slave);
    // A full line then gives EAGAIN instead of blocking, which lets send() keep its deadline.
    check(::fcntl(master, F_SETFL, O_NONBLOCK), "making the master non-blocking");

    // Made once, so a replugged pad keeps its bus number, IDs and serial.
    if (tty_folder_.empty()) tty_folder_ = Stage::get().add_device(options_.name, options_);
    Stage::get().attach(options_.name, tty_folder_, slave_path);
    if (!options_.group.empty()) {
        // This follows attach() because the path must already lead to the slave. Each plug has a
        // new pseudo-terminal, so owner and mode are applied again.
        const group* found = ::getgrnam(options_.group.c_str());
        if (!found) fail("no group " + options_.group);
        check(::chown(port_name_.c_str(), 0, found->gr_gid), "chown " + port_name_);
    }
    if (options_.mode != 0) check(::chmod(port_name_.c_str(), options_.mode), "chmod " + port_name_);

    // Gives the reader a second descriptor to poll, so it can be woken while the line is silent.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    check(wake, "eventfd");
    {
        // The armed answer is left alone, so one set while the pad was unplugged still works after
        // this.
        std::lock_guard lock(mutex_);
        master_fd_ = master;
        device_path_ = slave_path;
        wake_fd_ = wake;
        received_.clear();
        line_arrivals_.clear();
        answered_at_.reset();
        reading_ = true;
        stopping_ = false;
    }
    reader_ = std::thread([this] { read_loop(); });
}

void SimulatedPad::unplug() {
    {
        std::lock_guard lock(mutex_);
        if (master_fd_ < 0) return;
        stopping_ = true;
    }
    // The reader may be in poll() or waiting on changed_, so both get a signal. The mutex is free
    // here because the reader needs it to see stopping_.
    wake_reader();
    changed_.notify_all();
    reader_.join();
    // The node goes before the master closes, so a host reacting to the hang-up no longer finds
    // the port.
    Stage::get().detach(options_.name);
    std::lock_guard lock(mutex_);
    ::close(master_fd_);
    ::close(wake_fd_);
    master_fd_ = wake_fd_ = -1;
    device_path_.clear();
    changed_.notify_all();
}

bool SimulatedPad::send(std::string_view bytes) {
    std::unique_lock lock(mutex_);
    if (master_fd_ < 0) return false;
    // The copy is used without the lock, so a send has to finish before unplug() closes the
    // descriptor.
    const int fd = master_fd_;
    lock.unlock();  // the reader must go on draining while we wait to write
    // One deadline covers the whole message, however many partial writes it takes. On false, a
    // first part may already have gone out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, static_cast<int>(left.count()));
    }
    return true;
}

std::string SimulatedPad::device_path() const {
    std::lock_guard lock(mutex_);
    return device_path_;
}

std::string SimulatedPad::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::string SimulatedPad::take_received() {
    std::lock_guard lock(mutex_);
    // Cleared together, so the arrivals match the remaining text. answered_at_ keeps its value
    // until the next plug() or answer_when_received().
    line_arrivals_.clear();
    return std::exchange(received_, {});
}

// Arming does not search by itself: the reader looks when the next bytes arrive, and then through
// all of received_, older bytes included. An empty trigger disarms the answer.
void SimulatedPad::answer_when_received(std::string trigger, std::string reply) {
    std::lock_guard lock(mutex_);
    answer_trigger_ = std::move(trigger);
    answer_reply_ = std::move(reply);
    answered_at_.reset();
}

std::vector<SimulatedPad::TimePoint> SimulatedPad::line_arrivals() const {
    std::lock_guard lock(mutex_);
    return line_arrivals_;
}

std::optional<SimulatedPad::TimePoint> SimulatedPad::answered_at() const {
    std::lock_guard lock(mutex_);
    return answered_at_;
}

bool SimulatedPad::wait_for_received(std::string_view text, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Searches everything collected so far, so text that came earlier or in several pieces counts.
    // Call take_received() first to wait for a fresh copy.
    return changed_.wait_for(lock, timeout, [&] { return received_.find(text) != std::string::npos; });
}

void SimulatedPad::stop_reading() {
    std::lock_guard lock(mutex_);
    reading_ = false;
    // Gets the reader out of poll() so that it sees reading_ before more input comes; one read may
    // still finish.
    wake_reader();
}

void SimulatedPad::resume_reading() {
    std::lock_guard lock(mutex_);
    reading_ = true;
    changed_.notify_all();
}

void SimulatedPad::wake_reader() {
    const std::uint64_t one = 1;
    // The eventfd stays readable until drained, so a wake-up sent before the reader reaches poll()
    // is not lost.
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
}

// Holds the mutex except while polling and reading, so the test can query or send in the meantime.
// The descriptors stay valid without it because unplug() joins this thread before closing them.
void SimulatedPad::read_loop() {
    char buffer[4096];
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return reading_ || stopping_; });
        if (stopping_) return;
        pollfd ready[2] = {{master_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        lock.unlock();
        ::poll(ready, 2, -1);
        if (ready[1].revents & POLLIN) {
            std::uint64_t count;
            // Resets the counter to zero; otherwise each later poll() would return at once.
            [[maybe_unused]] const ssize_t drained = ::read(ready[1].fd, &count, sizeof count);
        }
        // Stays 0 after a mere wake-up or hang-up, and is negative on a read error; both skip the
        // bookkeeping below.
        ssize_t got = 0;
        if (ready[0].revents & POLLIN) {
            got = ::read(ready[0].fd, buffer, sizeof buffer);
        } else if (ready[0].revents & POLLHUP) {
            // Nobody has the port open: look again in a moment, or when woken.
            pollfd woken{ready[1].fd, POLLIN, 0};
            ::poll(&woken, 1, 5);
        }
        lock.lock();
        if (got > 0) {
            const auto arrived = std::chrono::steady_clock::now();
            const std::string_view chunk(buffer, static_cast<std::size_t>(got));
            for (char byte : chunk) {
                // Line feeds in one chunk share a time: "a\nb\n" read at once adds two equal
                // entries.
                if (byte == '\n') line_arrivals_.push_back(arrived);
            }
            received_.append(chunk);
            // Searching the whole text finds a trigger split across reads, such as "PI" followed
            // by "NG".
            if (!answer_trigger_.empty() && received_.find(answer_trigger_) != std::string::npos) {
                // A short reply fits the empty line's buffer: the write does not block.
                [[maybe_unused]] const ssize_t sent = ::write(master_fd_, answer_reply_.data(), answer_reply_.size());
                answered_at_ = std::chrono::steady_clock::now();
                // An empty trigger is the disarmed state, so the reply goes out once.
                answer_trigger_.clear();
            }
            changed_.notify_all();
        }
    }
}

}  // namespace zezo::testing
