// Runs whole programs many times, in turn, and reports for each the median wall
// time, the median CPU time (user + system) and the peak resident set, all from
// wait4()'s resource usage of the child.
//
//   velmor_measure RUNS FOLDER INPUT OUTPUT ENTRY [-- ENTRY]...
//   ENTRY:  NAME [-C FOLDER] [-i INPUT] PROGRAM [ARG...]
//
// Every run starts in FOLDER with standard input opened afresh on INPUT and
// standard output truncated onto OUTPUT.NAME, in a session of its own, so no
// program has a controlling terminal (none draws a screen). A program's own -C
// and -i stand in for FOLDER and INPUT: the same program can run in another
// folder, or on other answers, as a program of its own. The programs take turns
// run by run, so a slow spell of the machine falls on all of them alike; two
// warm-up runs each come first and are not counted.
//
// One line per program on standard output, tab-separated:
//   NAME RUNS FAILED WALL_US CPU_US USER_US SYS_US CPU_P25_US CPU_P75_US RSS_KB RSS_MAX_KB FAULTS
// where the times are medians (and the CPU time's quartiles) in microseconds,
// RSS_KB the median of the runs' peak resident sets and FAULTS the median of
// their minor page faults. A run that does not end with exit code 0 counts as
// FAILED.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Program {
    std::string name;
    std::string folder, input;  // empty: the common ones
    std::vector<std::string> argv;
    std::vector<double> wall, cpu, user, system, rss, faults;
    int failed = 0;
};

double seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9; }
double micros(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: velmor_measure RUNS FOLDER INPUT OUTPUT "
                 "NAME [-C FOLDER] [-i INPUT] PROGRAM [ARG...] [-- ...]...\n");
    std::exit(2);
}

// One run; false when it could not be started.
bool runOnce(Program& program, const std::string& commonFolder, const std::string& commonInput,
             const std::string& output, bool counted) {
    const std::string& folder = program.folder.empty() ? commonFolder : program.folder;
    const std::string& input = program.input.empty() ? commonInput : program.input;
    std::vector<char*> argv;
    for (std::string& arg : program.argv) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string outputFile = output + "." + program.name;

    timespec start{}, end{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        const int in = ::open(input.c_str(), O_RDONLY);
        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(126);
        ::close(in);
        ::close(out);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return false;
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    if (!counted) return true;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++program.failed;
    program.wall.push_back((seconds(end) - seconds(start)) * 1e6);
    program.user.push_back(micros(usage.ru_utime));
    program.system.push_back(micros(usage.ru_stime));
    program.cpu.push_back(micros(usage.ru_utime) + micros(usage.ru_stime));
    program.rss.push_back(static_cast<double>(usage.ru_maxrss));
    program.faults.push_back(static_cast<double>(usage.ru_minflt));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) usage();
    const int runs = std::atoi(argv[1]);
    const std::string folder = argv[2];
    const std::string input = argv[3];
    const std::string output = argv[4];
    if (runs < 1) usage();

    std::vector<Program> programs;
    for (int i = 5; i < argc;) {
        if (i + 1 >= argc) usage();
        Program program;
        program.name = argv[i++];
        for (std::string option; i + 1 < argc && ((option = argv[i]) == "-C" || option == "-i");
             i += 2) {
            if (option == "-C")
                program.folder = argv[i + 1];
            else
                program.input = argv[i + 1];
        }
        while (i < argc && std::string(argv[i]) != "--") program.argv.emplace_back(argv[i++]);
        if (i < argc) ++i;  // the "--"
        if (program.argv.empty()) usage();
        programs.push_back(std::move(program));
    }

    for (int round = -2; round < runs; ++round) {
        for (Program& program : programs) {
            if (!runOnce(program, folder, input, output, round >= 0)) {
                std::perror(program.name.c_str());
                return 1;
            }
        }
    }
    for (const Program& p : programs) {
        std::printf("%s\t%zu\t%d\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\n",
                    p.name.c_str(), p.cpu.size(), p.failed, quantile(p.wall, 0.5),
                    quantile(p.cpu, 0.5), quantile(p.user, 0.5), quantile(p.system, 0.5),
                    quantile(p.cpu, 0.25), quantile(p.cpu, 0.75), quantile(p.rss, 0.5),
                    *std::max_element(p.rss.begin(), p.rss.end()), quantile(p.faults, 0.5));
    }
    return 0;
}
