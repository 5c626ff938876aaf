#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// The process's memory as the kernel sees it, for the benchmarks that report what an operation
// adds to it.
namespace benchmemory
{
constexpr double megabyte = 1024.0 * 1024.0;

// A size the kernel reports in /proc/self/status, such as "VmRSS:", in bytes.
inline double statusBytes (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stod (line.substr (field.size())) * 1024.0;

    return 0;
}

// Peak resident size since the last reset, in bytes.
inline double peakResident()
{
    return statusBytes ("VmHWM:");
}

inline double resident()
{
    return statusBytes ("VmRSS:");
}

inline void resetPeakResident()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

// The largest growth of the resident size while it watches, sampled every 10 ms from a thread
// of its own, so that memory that comes and goes during a transfer is seen.
class ResidentWatch
{
public:
    ResidentWatch() = default;
    ~ResidentWatch() { stop(); }

    // In bytes, over the size when the watch began.
    double growth()
    {
        stop();
        return std::max (0.0, peak.load() - before);
    }

private:
    void sample() { peak = std::max (peak.load(), resident()); }

    void stop()
    {
        stopped = true;

        if (sampler.joinable())
            sampler.join();

        sample();
    }

    const double before = resident();
    std::atomic<double> peak { before };
    std::atomic<bool> stopped { false };
    std::thread sampler { [this]
                          {
                              while (! stopped)
                              {
                                  sample();
                                  std::this_thread::sleep_for (std::chrono::milliseconds (10));
                              }
                          } };
};

} // namespace benchmemory
