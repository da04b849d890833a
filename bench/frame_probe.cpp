// Preloaded into a GLFW program to measure it from outside, without changing it: wraps
// glfwSwapBuffers to count frames, notes when the first frame is shown and how much CPU the
// frames after a warm-up cost, closes the window after a set number of frames, and at exit
// writes what it saw (and the peak resident memory) to a file.
//
//   KELVORA_PROBE_FRAMES   frames to let through before closing the window (default 300)
//   KELVORA_PROBE_WARMUP   frames not counted in the CPU cost (default 30)
//   KELVORA_PROBE_REPORT   where to write the report (default: standard error)
#include <GLFW/glfw3.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using SwapFn = void (*)(GLFWwindow*);

long envOr(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtol(text, nullptr, 10) : fallback;
}

double seconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Probe {
    long frames = 0;
    long limit = envOr("KELVORA_PROBE_FRAMES", 300);
    long warmup = envOr("KELVORA_PROBE_WARMUP", 30);
    double firstFrame = 0.0;   // CLOCK_MONOTONIC, seconds
    double cpuAtWarmup = 0.0;  // process CPU time, seconds
    double cpuAtLast = 0.0;
    double wallAtWarmup = 0.0;
    double wallAtLast = 0.0;

    ~Probe()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const char* path = std::getenv("KELVORA_PROBE_REPORT");
        FILE* out = path != nullptr ? std::fopen(path, "w") : stderr;
        if (out == nullptr) {
            return;
        }
        const long measured = frames - warmup;
        std::fprintf(out,
                     "frames %ld\nfirst_frame_monotonic %.6f\ncpu_per_frame %.9f\n"
                     "wall_per_frame %.9f\nmax_rss_kib %ld\n",
                     frames, firstFrame,
                     measured > 0 ? (cpuAtLast - cpuAtWarmup) / static_cast<double>(measured) : 0.0,
                     measured > 0 ? (wallAtLast - wallAtWarmup) / static_cast<double>(measured)
                                  : 0.0,
                     usage.ru_maxrss);
        if (out != stderr) {
            std::fclose(out);
        }
    }
};

Probe probe;

}  // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window)
{
    static auto realSwap = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    realSwap(window);
    ++probe.frames;
    if (probe.frames == 1) {
        probe.firstFrame = seconds(CLOCK_MONOTONIC);
    }
    if (probe.frames == probe.warmup) {
        probe.cpuAtWarmup = seconds(CLOCK_PROCESS_CPUTIME_ID);
        probe.wallAtWarmup = seconds(CLOCK_MONOTONIC);
    }
    probe.cpuAtLast = seconds(CLOCK_PROCESS_CPUTIME_ID);
    probe.wallAtLast = seconds(CLOCK_MONOTONIC);
    if (probe.frames >= probe.limit) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
}
