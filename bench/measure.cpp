// Runs whole programs many times, in turn, and reports for each the median wall
// time, the median CPU time (user + system) and the peak resident set, all from
// wait4()'s resource usage of the program.
//
//   velmor_measure LAUNCHER RUNS FOLDER INPUT OUTPUT ENTRY [-- ENTRY]...
//   ENTRY:  NAME [-C FOLDER] [-i INPUT] [-r FILE] PROGRAM [ARG...]
//
// Every run starts in FOLDER with standard input opened afresh on INPUT and
// standard output truncated onto OUTPUT.NAME, in a session of its own, so no
// program has a controlling terminal (none draws a screen), and with this
// harness's environment. A program's own -C and -i stand in for FOLDER and
// INPUT: the same program can run in another folder, or on other answers, as a
// program of its own; -r FILE is removed before each of its runs (a page that
// must not exist yet). The programs take turns run by run, so a slow spell of
// the machine falls on all of them alike; two warm-up runs each come first and
// are not counted.
//
// The program is not forked from this harness but from LAUNCHER (bench/launch.c,
// a small static program), which reports the wait4 figures through a pipe:
// Linux counts in a process's peak resident set the resident set of the process
// it was forked from, and this harness's grows with the runs it has recorded.
//
// One line per program on standard output, tab-separated:
//   NAME RUNS FAILED WALL_US CPU_US USER_US SYS_US CPU_P25_US CPU_P75_US RSS_KB RSS_MAX_KB FAULTS
// where the times are medians (and the CPU time's quartiles) in microseconds,
// RSS_KB the median of the runs' peak resident sets and FAULTS the median of
// their minor page faults. A run that does not end with exit code 0 counts as
// FAILED.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Program {
    std::string name;
    std::string folder, input;  // empty: the common ones
    std::string removed;        // removed before each run, when not empty
    std::vector<std::string> argv;
    std::vector<double> wall, cpu, user, system, rss, faults;
    int failed = 0;
};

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
                 "usage: velmor_measure LAUNCHER RUNS FOLDER INPUT OUTPUT "
                 "NAME [-C FOLDER] [-i INPUT] [-r FILE] PROGRAM [ARG...] [-- ...]...\n");
    std::exit(2);
}

// The launcher's report of one run.
struct Report {
    int status = 0;
    long long wallNs = 0, userUs = 0, systemUs = 0;
    long maxRssKb = 0, minorFaults = 0;
};

// One run; false when it could not be started.
bool runOnce(const std::string& launcher, Program& program, const std::string& commonFolder,
             const std::string& commonInput, const std::string& output, bool counted) {
    const std::string& folder = program.folder.empty() ? commonFolder : program.folder;
    const std::string& input = program.input.empty() ? commonInput : program.input;
    std::vector<char*> argv;
    std::string launcherName = launcher;
    argv.push_back(launcherName.data());
    for (std::string& arg : program.argv) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string outputFile = output + "." + program.name;
    if (!program.removed.empty()) ::unlink(program.removed.c_str());

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(report[1], 3) < 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(report[1]);
    std::string line;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    Report r;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(line.c_str(), "%d %lld %lld %lld %ld %ld", &r.status, &r.wallNs, &r.userUs,
                    &r.systemUs, &r.maxRssKb, &r.minorFaults) != 6) {
        std::fprintf(stderr, "%s: the launcher failed (exit status %d)\n", program.name.c_str(),
                     status);
        return false;
    }
    if (!counted) return true;
    if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) ++program.failed;
    program.wall.push_back(static_cast<double>(r.wallNs) / 1e3);
    program.user.push_back(static_cast<double>(r.userUs));
    program.system.push_back(static_cast<double>(r.systemUs));
    program.cpu.push_back(static_cast<double>(r.userUs + r.systemUs));
    program.rss.push_back(static_cast<double>(r.maxRssKb));
    program.faults.push_back(static_cast<double>(r.minorFaults));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) usage();
    const std::string launcher = argv[1];
    const int runs = std::atoi(argv[2]);
    const std::string folder = argv[3];
    const std::string input = argv[4];
    const std::string output = argv[5];
    if (runs < 1) usage();

    std::vector<Program> programs;
    for (int i = 6; i < argc;) {
        if (i + 1 >= argc) usage();
        Program program;
        program.name = argv[i++];
        for (std::string option;
             i + 1 < argc && ((option = argv[i]) == "-C" || option == "-i" || option == "-r");
             i += 2) {
            if (option == "-C")
                program.folder = argv[i + 1];
            else if (option == "-i")
                program.input = argv[i + 1];
            else
                program.removed = argv[i + 1];
        }
        while (i < argc && std::string(argv[i]) != "--") program.argv.emplace_back(argv[i++]);
        if (i < argc) ++i;  // the "--"
        if (program.argv.empty()) usage();
        programs.push_back(std::move(program));
    }

    for (int round = -2; round < runs; ++round) {
        for (Program& program : programs) {
            if (!runOnce(launcher, program, folder, input, output, round >= 0)) {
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
