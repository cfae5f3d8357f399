/* The floor of the launch benchmark: the least a program can do between a line from
   the pad and the program it names running. Opens the pad's port raw, tells the pad
   "READY", then reads lines and posix_spawns the program of each "LAUNCH_APP:" line
   directly, with no arguments. Ends when the port ends (the pad unplugged).

     launch_floor /dev/ttyACM0 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

static const char prefix[] = "LAUNCH_APP:";

static void launch(char* line) {
    if (strncmp(line, prefix, sizeof prefix - 1) != 0) return;
    char* path = line + sizeof prefix - 1;
    char* argv[] = {path, NULL};
    pid_t child;
    posix_spawn(&child, path, NULL, NULL, argv, environ);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: launch_floor PORT\n");
        return 2;
    }
    signal(SIGCHLD, SIG_IGN); /* no zombies: the children are not waited for */
    const int port = open(argv[1], O_RDWR | O_NOCTTY);
    if (port < 0) {
        perror(argv[1]);
        return 1;
    }
    struct termios settings;
    if (tcgetattr(port, &settings) == 0) {
        cfmakeraw(&settings);
        cfsetspeed(&settings, B115200);
        tcsetattr(port, TCSANOW, &settings);
    }
    if (write(port, "READY\n", 6) != 6) return 1;

    char line[4096];
    size_t used = 0;
    char chunk[512];
    ssize_t got;
    while ((got = read(port, chunk, sizeof chunk)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] == '\n') {
                line[used] = '\0';
                launch(line);
                used = 0;
            } else if (used < sizeof line - 1) {
                line[used++] = chunk[i];
            }
        }
    }
    return 0;
}
