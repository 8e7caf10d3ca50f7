/* The launcher of a measured run: a small static process that starts the
 * program and reports what wait4 says of it.
 *
 *   velmor_launch [-m] PROGRAM [ARG...]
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
 * It exists for the memory: Linux counts in a process's ru_maxrss the resident
 * set that the process it was forked from had when it executed its program.
 * Forked from the harness, every run would be charged the harness's memory,
 * more the more runs it has recorded; forked from this launcher, every program
 * starts from the same few pages.
 *
 * With -m the program's own memory is read exactly instead: the launcher traces
 * it (ptrace) and, with the process stopped at its exit, after its last
 * instruction and before the kernel takes its memory away, reads
 * /proc/PID/smaps_rollup. The line then ends with two more figures:
 *
 *   ... RSS_KB ANONYMOUS_KB
 *
 * the resident set (every page the program touched and still holds, those of
 * its program file and libraries included) and the anonymous part of it (the
 * pages of its own data: stack, heap, the static data it wrote). The times of
 * a traced run are not for comparing.
 */
#define _DEFAULT_SOURCE /* wait4 */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { kReport = 3 };

static long long micros(struct timeval t) { return (long long)t.tv_sec * 1000000 + t.tv_usec; }

/* The memory of a process stopped at its exit, in KB; 0 when it cannot be read. */
struct Memory {
    long rss, anonymous;
};

static struct Memory readMemory(pid_t child) {
    struct Memory memory = {0, 0};
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)child);
    FILE* const file = fopen(path, "r");
    if (file == NULL) return memory;
    char line[256];
    long value = 0;
    while (fgets(line, sizeof line, file) != NULL) {
        if (sscanf(line, "Rss: %ld", &value) == 1) memory.rss = value;
        if (sscanf(line, "Anonymous: %ld", &value) == 1) memory.anonymous = value;
    }
    fclose(file);
    return memory;
}

/* Follows the traced program to its exit, reading its memory there. */
static int traceToExit(pid_t child, struct Memory* memory) {
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1; /* the exec */
    if (ptrace(PTRACE_SETOPTIONS, child, 0,
               (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL)) != 0)
        return -1;
    int signal = 0;
    for (;;) {
        if (ptrace(PTRACE_CONT, child, 0, (void*)(long)signal) != 0) return -1;
        if (waitpid(child, &status, 0) != child) return -1;
        if (!WIFSTOPPED(status)) return -1;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            *memory = readMemory(child);
            return ptrace(PTRACE_CONT, child, 0, 0) == 0 ? 0 : -1;
        }
        signal = WSTOPSIG(status); /* a signal of its own: passed on */
        if (signal == SIGTRAP) signal = 0;
    }
}

int main(int argc, char** argv) {
    int traced = argc > 1 && strcmp(argv[1], "-m") == 0;
    char** program = argv + 1 + traced;
    if (program[0] == NULL) return 125;
    if (fcntl(kReport, F_SETFD, FD_CLOEXEC) != 0) return 125;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) return 125;
    if (child == 0) {
        if (traced && ptrace(PTRACE_TRACEME, 0, 0, 0) != 0) _exit(127);
        execve(program[0], program, environ);
        _exit(127);
    }
    struct Memory memory = {0, 0};
    if (traced && traceToExit(child, &memory) != 0) return 125;
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) return 125;
    clock_gettime(CLOCK_MONOTONIC, &end);
    const long long wall =
        (long long)(end.tv_sec - start.tv_sec) * 1000000000 + (end.tv_nsec - start.tv_nsec);
    char line[200];
    int length =
        snprintf(line, sizeof line, "%d %lld %lld %lld %ld %ld", status, wall,
                 micros(usage.ru_utime), micros(usage.ru_stime), usage.ru_maxrss, usage.ru_minflt);
    if (traced && length > 0)
        length += snprintf(line + length, sizeof line - (size_t)length, " %ld %ld", memory.rss,
                           memory.anonymous);
    if (length > 0 && (size_t)length < sizeof line - 1) line[length++] = '\n';
    if (length <= 0 || write(kReport, line, (size_t)length) != length) return 125;
    return 0;
}
