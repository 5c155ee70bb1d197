#include "bench/perf/bench_session.hpp"
#include "bench/perf/fixtures.hpp"
#include "bench/perf/measure.hpp"
#include "bench/perf/sections.hpp"

#include "host/analysis/parallel_tasks.hpp"
#include "platform/system.hpp"
#include "scan/scan.hpp"
#include "scan/segment_copy.hpp"
#include "sdk/bytes.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sched.h>
#include <thread>

namespace bench {

namespace {

// The scanner sizes its pool by the processors this thread may use. Limiting the mask to n
// processors gives a scan with n threads; once its first pool thread exists, every thread gets
// all processors back, so that other load on the machine does not crowd n pinned processors.
// Threads started later inherit the widened mask; a second pass catches one started meanwhile.
class ThreadCount {
public:
    ThreadCount() { sched_getaffinity(0, sizeof all_, &all_); }
    ~ThreadCount() { sched_setaffinity(0, sizeof all_, &all_); }

    // Runs scan with n pool threads.
    double measure(int n, const std::function<void()> &scan) {
        cpu_set_t some = firstProcessors(all_, n);
        size_t before = taskIds().size();
        std::atomic<bool> done{false};
        std::thread widener([&] {
            while (!done && taskIds().size() <= before + 1) // no pool thread beside this one yet
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            for (int pass = 0; pass < 2; ++pass) {
                for (pid_t task : taskIds())
                    sched_setaffinity(task, sizeof all_, &all_);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        sched_setaffinity(0, sizeof some, &some);
        double time = seconds(scan);
        done = true;
        widener.join();
        sched_setaffinity(0, sizeof all_, &all_);
        return time;
    }

private:
    static std::vector<pid_t> taskIds() {
        std::vector<pid_t> ids;
        if (DIR *tasks = opendir("/proc/self/task")) {
            while (dirent *entry = readdir(tasks))
                if (entry->d_name[0] != '.')
                    ids.push_back(pid_t(std::atoi(entry->d_name)));
            closedir(tasks);
        }
        return ids;
    }

    cpu_set_t all_;
};

constexpr int SEGMENTS = 16;
constexpr double SHARE_TARGET = 0.90;

int ignoreMessages(YR_SCAN_CONTEXT *, int, void *, void *) {
    return CALLBACK_CONTINUE;
}

// The machine's own ceiling: the same segment bytes scanned by raw engine calls on n threads of
// our own, segment i on thread i % n. What the plug-in's pool gives is judged against this.
class RawParallelScan {
public:
    explicit RawParallelScan(YR_RULES *rules) : rules_(rules) {
        for (segment_t *segment : scannableSegments()) {
            copies_.emplace_back(size_t(segment->end_ea - segment->start_ea));
            get_bytes(copies_.back().data(), ssize_t(copies_.back().size()), segment->start_ea);
        }
    }

    double measure(int n) const {
        return seconds([&] {
            std::vector<std::thread> workers;
            for (int t = 0; t < n; ++t)
                workers.emplace_back([this, t, n] {
                    for (size_t i = size_t(t); i < copies_.size(); i += size_t(n))
                        yr_rules_scan_mem(rules_, copies_[i].data(), copies_[i].size(),
                                          SCAN_FLAGS_NO_TRYCATCH, ignoreMessages, nullptr, 0);
                });
            for (std::thread &worker : workers)
                worker.join();
        });
    }

    // Fills fresh copies of the first n segments at once, one thread each: the least time before
    // the scan's first n jobs can all run, since no job starts before its copy is whole.
    double fillFirstCopies(int n) const {
        std::vector<SegmentCopy> fresh;
        for (size_t i = 0; i < size_t(n) && i < copies_.size(); ++i)
            fresh.emplace_back(copies_[i].size());
        return seconds([&] {
            host::eachTask(fresh.size(), unsigned(fresh.size()), [&](size_t i) {
                std::memcpy(fresh[i].data(), copies_[i].data(), copies_[i].size());
            });
        });
    }

private:
    YR_RULES *rules_;
    std::vector<std::vector<uint8_t>> copies_;
};

// What filling fresh memory costs here, as the scan's copies do before their scans can start:
// once right after as much was freed, and once after a few idle seconds.
std::string firstTouchNote(size_t bytes) {
    fillFreshMemory(bytes);
    double warm = fillFreshMemory(bytes);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double idle = fillFreshMemory(bytes);
    char size[32];
    std::snprintf(size, sizeof size, "%.0f MB", double(bytes) / 1048576.0);
    return std::string("first touch of ") + size + " of fresh memory on one thread: " + milliseconds(warm) +
           " just after as much was freed, " + milliseconds(idle) + " after 3 s without use";
}

} // namespace

void scaling(Table &table, const Settings &settings) {
    const char *section =
        "(3) P3 scaling: 16 equal segments of libLLVM-15's bytes, ScanSegments with 1 thread / n";
    int cores = int(platform::logicalProcessorCount());
    std::string json = writeEqualSegments(settings.scratch, settings.llvm, SEGMENTS, settings.scalingSegment);
    BenchSession session(json);
    BenchRules rules = BenchRules::fromFile(settings.rules);
    rules.install();

    const int counts[] = {1, 2, 4, 8};
    std::map<int, std::vector<double>> times, rawTimes, fills;
    ThreadCount threads;
    RawParallelScan raw(rules.rules());
    for (int round = 0; round < settings.runs; ++round) {
        for (int n : counts) {
            if (n > cores)
                continue;
            scanOptions(n == 1);
            times[n].push_back(n == 1 ? seconds(scanPhase) : threads.measure(n, scanPhase));
            rawTimes[n].push_back(raw.measure(n));
            if (n > 1)
                fills[n].push_back(raw.fillFirstCopies(n));
        }
    }
    double one = median(times[1]);
    char size[64];
    std::snprintf(size, sizeof size, "%.0f MB", double(session.databaseBytes()) / 1048576.0);
    table.add({section, std::string("1 thread, ") + size + " in " + std::to_string(SEGMENTS) + " segments",
               milliseconds(one), "", true, std::to_string(matchList.size()) + " matches"});
    for (int n : counts) {
        if (n == 1 || n > cores)
            continue;
        double speedup = one / median(times[n]);
        double ceiling = median(rawTimes[1]) / median(rawTimes[n]);
        table.add({section,
                   std::to_string(n) + " threads: speed-up (raw engine threads: " + fixed(ceiling, 2) + "x)",
                   fixed(speedup, 2) + "x", "", true,
                   milliseconds(median(times[n])) + "; raw " + milliseconds(median(rawTimes[n]))});
        if (n == std::min(8, cores))
            table.add(
                {section,
                 std::to_string(n) + " threads: share of the machine's ceiling (speed-up / raw engine's)",
                 fixed(speedup / ceiling, 2), "wall >= " + fixed(SHARE_TARGET, 2),
                 speedup / ceiling >= SHARE_TARGET, cores < 8 ? "fewer than 8 processors here" : ""});
        if (n == std::min(8, cores)) {
            // Ours at n threads takes at least the raw engine's time plus the first copies' fill.
            double rawN = median(rawTimes[n]), fill = median(fills[n]);
            double most = one / median(rawTimes[1]) * rawN / (rawN + fill);
            table.add({section,
                       std::to_string(n) + " threads: the most the share can be, the first " +
                           std::to_string(n) + " copies filled at once on as many threads",
                       fixed(most, 2), "", true,
                       milliseconds(fill) + " to fill them with memcpy, fresh as at a scan's start"});
        }
    }
    table.note("cores: " + std::to_string(cores) + " logical processors available to this process");
    table.note(firstTouchNote(size_t(session.databaseBytes())));
    matchList.clear();
}

} // namespace bench
