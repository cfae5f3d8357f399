// Test-only LD_PRELOAD library: notes, one line each, in the file named by
// ZEZO_ENVIRONMENT_CHANGES, every change of the environment made while the program
// runs threads of its own: "<pid> <call> <name> <threads>". glibc's getenv does not
// lock against setenv, so another thread reading the environment at that moment may
// read freed memory. Threads that libraries start as they load, before main, are
// not counted: they are there whatever the program does.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { longest_path = 4096 };

// Read once at load: reading it at each change would be the very race we look for.
static char record_path[longest_path];
static int threads_before_main = 1;

__attribute__((constructor)) static void find_record(void) {
    const char* path = getenv("ZEZO_ENVIRONMENT_CHANGES");
    if (path) snprintf(record_path, sizeof record_path, "%s", path);
}

static int thread_count(void) {
    char status[8192];
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, "/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t length = syscall(SYS_read, fd, status, sizeof status - 1);
    syscall(SYS_close, fd);
    if (length <= 0) return -1;
    status[length] = '\0';
    const char* line = strstr(status, "\nThreads:");
    return line ? atoi(line + strlen("\nThreads:")) : -1;
}

static void note(const char* call, const char* name, size_t name_length) {
    if (!record_path[0]) return;
    const int threads = thread_count();
    if (threads <= threads_before_main) return;
    char line[512];
    const int length =
        snprintf(line, sizeof line, "%d %s %.*s %d\n", (int)getpid(), call, (int)name_length, name, threads);
    if (length <= 0 || (size_t)length >= sizeof line) return;
    const int record = (int)syscall(SYS_openat, AT_FDCWD, record_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (record < 0) return;
    syscall(SYS_write, record, line, (size_t)length);
    syscall(SYS_close, record);
}

#define REAL(name)                        \
    static __typeof__(&name) real_##name; \
    if (!real_##name) *(void**)&real_##name = dlsym(RTLD_NEXT, #name)

typedef int (*Main)(int, char**, char**);

// Every library's constructors have run when the C library starts main.
int __libc_start_main(Main main, int argc, char** argv, void (*init)(void), void (*fini)(void), void (*rtld_fini)(void),
                      void* stack_end) {
    REAL(__libc_start_main);
    threads_before_main = thread_count();
    return real___libc_start_main(main, argc, argv, init, fini, rtld_fini, stack_end);
}

int setenv(const char* name, const char* value, int overwrite) {
    REAL(setenv);
    note("setenv", name, strlen(name));
    return real_setenv(name, value, overwrite);
}

int unsetenv(const char* name) {
    REAL(unsetenv);
    note("unsetenv", name, strlen(name));
    return real_unsetenv(name);
}

int putenv(char* assignment) {
    REAL(putenv);
    note("putenv", assignment, strcspn(assignment, "="));
    return real_putenv(assignment);
}

int clearenv(void) {
    REAL(clearenv);
    note("clearenv", "", 0);
    return real_clearenv();
}
