// Test-only LD_PRELOAD library: a pseudo-terminal answers the modem-control ioctls
// with ENOTTY, which makes libserialport refuse to open it. Where the real call fails
// that way on a terminal, these four requests are answered from a per-descriptor
// copy of the modem lines instead, so a pseudo-terminal behaves like a serial line.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <unistd.h>

enum { tracked_descriptors = 4096 };

// Lines a connected USB serial device reports as present.
static const int initial_lines = TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;

static int lines[tracked_descriptors];
static unsigned char touched[tracked_descriptors];
static pthread_mutex_t lines_mutex = PTHREAD_MUTEX_INITIALIZER;

static int is_modem_request(unsigned long request) {
    return request == TIOCMGET || request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET;
}

static void emulate(int fd, unsigned long request, int* value) {
    pthread_mutex_lock(&lines_mutex);
    if (!touched[fd]) {
        lines[fd] = initial_lines;
        touched[fd] = 1;
    }
    switch (request) {
    case TIOCMGET: *value = lines[fd]; break;
    case TIOCMBIS: lines[fd] |= *value; break;
    case TIOCMBIC: lines[fd] &= ~*value; break;
    case TIOCMSET: lines[fd] = *value; break;
    }
    pthread_mutex_unlock(&lines_mutex);
}

int ioctl(int fd, unsigned long request, ...) {
    static int (*real_ioctl)(int, unsigned long, ...);
    if (!real_ioctl) *(void**)&real_ioctl = dlsym(RTLD_NEXT, "ioctl");

    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);

    int result = real_ioctl(fd, request, argument);
    int error = errno;
    if (result == 0 || error != ENOTTY || !is_modem_request(request) || argument == NULL || fd < 0 ||
        fd >= tracked_descriptors || !isatty(fd)) {
        errno = error;
        return result;
    }
    emulate(fd, request, (int*)argument);
    return 0;
}
