/* The launcher of a measured run: a small static process that starts the
 * program and reports what wait4 says of it.
 *
 *   velmor_launch PROGRAM [ARG...]
 *
 * velmor_measure starts it in the run's folder, with the run's standard input
 * and output, and a pipe on descriptor 3. It forks, executes PROGRAM with the
 * launcher's own environment and descriptors (all but 3), waits for it, and
 * writes one line to descriptor 3:
 *
 *   STATUS WALL_NS USER_US SYS_US MAXRSS_KB MINFLT
 *
 * STATUS is wait4's status, WALL_NS the time from before the fork to after the
 * wait. Its exit code is 0, or 125 when it could not start or wait for the
 * program.
 *
 * It exists for the peak memory: Linux counts in a process's ru_maxrss the
 * resident set that the process it was forked from had when it executed its
 * program. Forked from the harness, every run would be charged the harness's
 * memory, more the more runs it has recorded; forked from this launcher, every
 * program starts from the same few pages.
 */
#define _DEFAULT_SOURCE /* wait4 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { kReport = 3 };

static long long micros(struct timeval t) { return (long long)t.tv_sec * 1000000 + t.tv_usec; }

int main(int argc, char** argv) {
    if (argc < 2) return 125;
    if (fcntl(kReport, F_SETFD, FD_CLOEXEC) != 0) return 125;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) return 125;
    if (child == 0) {
        execve(argv[1], argv + 1, environ);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) return 125;
    clock_gettime(CLOCK_MONOTONIC, &end);
    const long long wall =
        (long long)(end.tv_sec - start.tv_sec) * 1000000000 + (end.tv_nsec - start.tv_nsec);
    char line[160];
    const int length =
        snprintf(line, sizeof line, "%d %lld %lld %lld %ld %ld\n", status, wall,
                 micros(usage.ru_utime), micros(usage.ru_stime), usage.ru_maxrss, usage.ru_minflt);
    if (length <= 0 || write(kReport, line, (size_t)length) != length) return 125;
    return 0;
}
