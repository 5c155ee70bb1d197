#include "bench/perf/bench_session.hpp"
#include "bench/perf/fixtures.hpp"
#include "bench/perf/measure.hpp"
#include "bench/perf/sections.hpp"

#include "platform/system.hpp"
#include "scan/match_record.hpp"

#include <map>
#include <sched.h>

namespace bench {

namespace {

// The scanner sizes its pool by the processors this thread may use, and pool threads inherit
// the mask: limiting it to n processors gives a scan with n threads.
class ProcessorLimit {
public:
    ProcessorLimit() { sched_getaffinity(0, sizeof all_, &all_); }
    ~ProcessorLimit() { sched_setaffinity(0, sizeof all_, &all_); }
    void limit(int n) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu)
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        sched_setaffinity(0, sizeof some, &some);
    }
    void unlimit() { sched_setaffinity(0, sizeof all_, &all_); }

private:
    cpu_set_t all_;
};

} // namespace

void scaling(Table &table, const Settings &settings) {
    const char *section = "(3) scaling: 8 equal segments, ScanSegments with 1 thread / with n threads";
    int cores = int(platform::logicalProcessorCount());
    std::string json = writeEqualSegments(settings.scratch, settings.llvm, 8, settings.scalingSegment);
    BenchSession session(json);
    BenchRules rules = BenchRules::fromFile(settings.rules);
    rules.install();

    const int counts[] = {1, 2, 4, 8};
    std::map<int, std::vector<double>> times;
    {
        ProcessorLimit processors;
        for (int round = 0; round < settings.runs; ++round) {
            for (int n : counts) {
                if (n > cores)
                    continue;
                scanOptions(n == 1);
                if (n == 1)
                    processors.unlimit();
                else
                    processors.limit(n);
                times[n].push_back(seconds(scanPhase));
            }
        }
    }
    double one = median(times[1]);
    char size[64];
    std::snprintf(size, sizeof size, "%.0f MB", double(session.databaseBytes()) / 1048576.0);
    table.add({section, std::string("1 thread, ") + size + " in 8 segments", milliseconds(one), "", true,
               std::to_string(matchList.size()) + " matches"});
    for (int n : counts) {
        if (n == 1 || n > cores)
            continue;
        double speedup = one / median(times[n]);
        bool targeted = n == std::min(8, cores);
        double target = cores >= 8 ? 6.4 : 0.8 * cores;
        table.add({section, std::to_string(n) + " threads: speed-up", fixed(speedup, 2) + "x",
                   targeted ? ">= " + fixed(target, 1) + "x" : "", speedup >= target,
                   milliseconds(median(times[n]))});
    }
    table.note("cores: " + std::to_string(cores) + " logical processors available to this process");
    matchList.clear();
}

} // namespace bench
