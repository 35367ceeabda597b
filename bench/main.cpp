// The benchmark suite: runs every benchmark with repetitions, prints one
// table of medians, then the medians and ratios that have targets, each
// against its target, and the viewer's peak memory on the largest model.
//
//   moxel_bench [--benchmark_* options]   (default: 9 repetitions of 0.1 s)
//
// With --benchmark_format=json (or csv) every repetition is written in that
// format instead, for scripts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/benchmarks.h"

namespace {

double nanoseconds_per(benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond: return 1.0;
        case benchmark::kMicrosecond: return 1e3;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kSecond: return 1e9;
    }
    return 1.0;
}

// The console table with only the median of each benchmark's repetitions
// (or its one run, without repetitions); the medians are kept for the
// targets.
class median_reporter : public benchmark::ConsoleReporter {
public:
    median_reporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            shown.push_back(run);
            if (!run.error_occurred)
                medians[run.run_name.function_name] = run.GetAdjustedRealTime() * nanoseconds_per(run.time_unit);
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    // Median in nanoseconds, or a negative number when it did not run.
    double median(const char* name) const {
        const auto found = medians.find(name);
        return found == medians.end() ? -1.0 : found->second;
    }

private:
    std::map<std::string, double> medians;
};

void print_target(const char* what, double value, const char* unit, const char* target, bool ok) {
    if (value < 0) return;
    std::printf("  %-44s %10.3f %-6s %-10s %s\n", what, value, unit, target, ok ? "ok" : "MISSED");
}

void print_targets(const median_reporter& r) {
    std::printf("\nTargets (medians and ratios of this run)\n");
    const double shaded = r.median("shaded_frame/10240_faces");
    const double load = r.median("check_and_load/largest_file");
    const double radix = r.median("sort_draw_order/10240_keys");
    const double bubble = r.median("bubble_sort/10240_keys");
    const double clear = r.median("gx_clear/shade_25"), clear0 = r.median("gx_clear/shade_0");
    const double set = r.median("memset/61440_bytes");
    const double copy = r.median("gx_copy/whole_surface"), cpy = r.median("memcpy/61440_bytes");
    const double picture = r.median("gx_copy/picture_640x240"), rows = r.median("memcpy/240_rows_of_160_bytes");
    print_target("shaded frame, 10240 faces, sort included", shaded / 1e6, "ms", "<= 1", shaded <= 1e6);
    if (radix > 0 && bubble > 0)
        print_target("bubble sort / sort_draw_order, 10240 keys", bubble / radix, "x", ">= 100", bubble / radix >= 100);
    print_target("check_model + load_model, largest file", load / 1e6, "ms", "<= 20", load <= 20e6);
    if (set > 0 && clear > 0) print_target("gx_clear (shade 25) / memset", clear / set, "x", "<= 1.5", clear <= 1.5 * set);
    if (set > 0 && clear0 > 0) print_target("gx_clear (shade 0) / memset", clear0 / set, "x", "<= 1.5", clear0 <= 1.5 * set);
    if (cpy > 0 && copy > 0) print_target("gx_copy / memcpy, whole surface", copy / cpy, "x", "<= 1.5", copy <= 1.5 * cpy);
    if (rows > 0 && picture > 0)
        print_target("gx_copy / memcpy, 640 x 240 picture", picture / rows, "x", "<= 1.5", picture <= 1.5 * rows);
}

bool has_flag(int argc, char** argv, const char* flag) {
    for (int k = 1; k < argc; ++k)
        if (std::strncmp(argv[k], flag, std::strlen(flag)) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=9";
    char min_time[] = "--benchmark_min_time=0.1";
    if (!has_flag(argc, argv, "--benchmark_repetitions")) args.push_back(repetitions);
    if (!has_flag(argc, argv, "--benchmark_min_time")) args.push_back(min_time);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    register_frame_benchmarks();
    register_loader_benchmarks();
    register_clear_copy_benchmarks();
    register_shape_benchmarks();
    register_sort_benchmarks();

    // --benchmark_format=json or csv: every run in that format, no table.
    if (has_flag(argc, argv, "--benchmark_format") && !has_flag(argc, argv, "--benchmark_format=console")) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    median_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_targets(reporter);
    if (!has_flag(argc, argv, "--benchmark_filter") && !has_flag(argc, argv, "--benchmark_list_tests")) {
        const long rss = viewer_peak_rss_kib();
        if (rss > 0)
            print_target("viewer peak resident memory, headless", rss / 1024.0, "MiB", "<= 16", rss <= 16 * 1024);
    }
    benchmark::Shutdown();
    return 0;
}
