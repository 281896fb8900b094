// wayfold-bench-spawn: runs one command with its standard output thrown away
// and prints "MILLISECONDS PEAK_KIB EXIT_CODE" of it.
//
//   wayfold-bench-spawn CMD [ARG]...
//
// A child's peak resident memory, as the kernel reports it, is at least that
// of the process it was forked from; started from this small program instead
// of a benchmark holding a large document, the figure is the command's own.
// Standard library and POSIX only, so that it stays small.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: wayfold-bench-spawn CMD [ARG]...\n");
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 1;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.3f %ld %d\n", ms, usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    return 0;
}
