/* A program for the launch benchmark: writes the CLOCK_MONOTONIC time at which it
   began to run, in nanoseconds, to $ZEZO_PROBE_RECORDS/<pid>, and ends. Plain C with
   no start-up work of its own, so that what is measured is the launcher. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int main(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* folder = getenv("ZEZO_PROBE_RECORDS");
    if (!folder) return 2;
    char path[4096], partial[4200];
    snprintf(path, sizeof path, "%s/%ld", folder, (long)getpid());
    snprintf(partial, sizeof partial, "%s.partial", path);
    FILE* file = fopen(partial, "w");
    if (!file) return 3;
    fprintf(file, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    if (fclose(file) != 0) return 4;
    return rename(partial, path) == 0 ? 0 : 5; /* the record appears whole */
}
