// Test-only LD_PRELOAD library: notes, one line each, in the file named by
// ZEZO_FILE_CALLS, the calls that decide whether a file's new content survives a
// crash: "write <path>", "fsync <path>" and "rename <from> <to>". Descriptors are
// named by the path they were opened with.
#define _GNU_SOURCE
// Both names, open and open64, are defined here: neither may be renamed to the other.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { tracked_descriptors = 1024, longest_path = 4096 };

static char paths[tracked_descriptors][longest_path];
static pthread_mutex_t paths_mutex = PTHREAD_MUTEX_INITIALIZER;

#define REAL(name)                        \
    static __typeof__(&name) real_##name; \
    if (!real_##name) *(void**)&real_##name = dlsym(RTLD_NEXT, #name)

// Appends a line to the record through the bare system calls, which nobody notes.
static void note(const char* what, const char* first, const char* second) {
    static int record = -1;
    const char* name = getenv("ZEZO_FILE_CALLS");
    if (!name) return;
    char line[2 * longest_path + 64];
    const int length = snprintf(line, sizeof line, "%s %s%s%s\n", what, first, second ? " " : "", second ? second : "");
    if (length <= 0 || (size_t)length >= sizeof line) return;
    pthread_mutex_lock(&paths_mutex);
    if (record < 0) record = (int)syscall(SYS_openat, AT_FDCWD, name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (record >= 0) syscall(SYS_write, record, line, (size_t)length);
    pthread_mutex_unlock(&paths_mutex);
}

static void remember(int fd, const char* path) {
    if (fd < 0 || fd >= tracked_descriptors) return;
    pthread_mutex_lock(&paths_mutex);
    snprintf(paths[fd], longest_path, "%s", path);
    pthread_mutex_unlock(&paths_mutex);
}

static void note_on(const char* what, int fd) {
    char path[longest_path] = "";
    if (fd >= 0 && fd < tracked_descriptors) {
        pthread_mutex_lock(&paths_mutex);
        memcpy(path, paths[fd], sizeof path);
        pthread_mutex_unlock(&paths_mutex);
    }
    if (path[0]) note(what, path, NULL);
}

int open(const char* path, int flags, ...) {
    REAL(open);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    const int fd = real_open(path, flags, mode);
    remember(fd, path);
    return fd;
}

// On 64-bit systems the two are one call; programs built for large files call open64.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int close(int fd) {
    REAL(close);
    remember(fd, "");
    return real_close(fd);
}

ssize_t write(int fd, const void* bytes, size_t count) {
    REAL(write);
    note_on("write", fd);
    return real_write(fd, bytes, count);
}

int fsync(int fd) {
    REAL(fsync);
    note_on("fsync", fd);
    return real_fsync(fd);
}

int rename(const char* from, const char* to) {
    REAL(rename);
    note("rename", from, to);
    return real_rename(from, to);
}
