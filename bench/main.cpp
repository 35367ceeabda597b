// The benchmark suite: runs every benchmark with repetitions, prints one
// table of medians, then the medians and ratios that have targets, each
// against its target, and the viewer's peak memory on the largest model.
//
//   moxel_bench [--benchmark_* options]
//   (default: 9 repetitions of at least 0.1 s each, interleaved at random)
//
// With --benchmark_format=json (or csv) every repetition is written in that
// format instead, for scripts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/scene.h"
#include "render/render.h"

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
    median_reporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            shown.push_back(run);
            if (run.error_occurred) continue;
            medians[run.run_name.function_name] = run.GetAdjustedRealTime() * nanoseconds_per(run.time_unit);
            const auto ratio = run.counters.find("ratio");
            if (ratio != run.counters.end()) medians[run.run_name.function_name + "#ratio"] = ratio->second.value;
        }
        kept.insert(kept.end(), shown.begin(), shown.end());
    }

    // The table, in the order the benchmarks were registered (repetitions
    // are interleaved, so they finish in any order).
    void Finalize() override {
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Run& a, const Run& b) { return a.family_index < b.family_index; });
        if (!kept.empty()) ConsoleReporter::ReportRuns(kept);
        ConsoleReporter::Finalize();
    }

    // Median in nanoseconds, or a negative number when it did not run.
    double median(const char* name) const {
        const auto found = medians.find(name);
        return found == medians.end() ? -1.0 : found->second;
    }

private:
    std::map<std::string, double> medians;
    std::vector<Run> kept;
};

// A target in parentheses is a figure shown without a verdict.
void print_target(const char* what, double value, const char* unit, const char* target, bool ok) {
    if (value < 0) return;
    const char* verdict = target[0] == '(' ? "" : ok ? "ok" : "MISSED";
    std::printf("  %-44s %10.3f %-6s %-10s %s\n", what, value, unit, target, verdict);
}

void print_targets(const median_reporter& r) {
    std::printf("\nTargets (medians and ratios of this run)\n");
    const double shaded = r.median("shaded_frame/10240_faces");
    const double shaded_pause = r.median("shaded_frame_after_pause/10240_faces");
    const double load = r.median("check_and_load/largest_file");
    const double radix = r.median("sort_draw_order/10240_keys");
    const double bubble = r.median("bubble_sort/10240_keys");
    const double clear = r.median("gx_clear_vs_memset/shade_25#ratio");
    const double clear0 = r.median("gx_clear_vs_memset/shade_0#ratio");
    const double copy = r.median("gx_copy_vs_memcpy/whole_surface#ratio");
    const double picture = r.median("gx_copy_vs_memcpy/picture_640x240#ratio");
    const double load_memory = r.median("check_and_load/largest_file_in_memory");
    const double png = r.median("png_output/shaded_frame");
    const double deflate = r.median("png_deflate/shaded_frame");
    const double mesh = r.median("mesh_view_frame/10240_faces");
    print_target("shaded frame, 10240 faces, sort included", shaded / 1e6, "ms", "<= 0.4", shaded <= 0.4e6);
    print_target("the frame 5 ms after the last", shaded_pause / 1e6, "ms", "(shown)", true);
    if (mesh > 0 && shaded > 0)
        print_target("mesh view frame / shaded frame, 10240 faces", mesh / shaded, "x", "<= 2", mesh / shaded <= 2);
    if (radix > 0 && bubble > 0)
        print_target("bubble sort / sort_draw_order, 10240 keys", bubble / radix, "x", ">= 100", bubble / radix >= 100);
    print_target("check_model + load_model, largest file", load / 1e6, "ms", "<= 2", load <= 2e6);
    print_target("both passes, largest file already in memory", load_memory / 1e6, "ms", "<= 2", load_memory <= 2e6);
    if (png > 0 && shaded > 0)
        print_target("--output PNG written (all of it) / frame", png / shaded, "x", "(shown)", true);
    if (deflate > 0 && shaded > 0)
        print_target("the picture's deflate / frame", deflate / shaded, "x", "<= 0.1", deflate / shaded <= 0.1);
    print_target("gx_clear (shade 25) / memset, paired", clear, "x", "<= 1.5", clear <= 1.5);
    print_target("gx_clear (shade 0) / memset, paired", clear0, "x", "<= 1.5", clear0 <= 1.5);
    print_target("gx_copy / memcpy, whole surface, paired", copy, "x", "<= 1.5", copy <= 1.5);
    print_target("gx_copy / memcpy, 640 x 240 picture, paired", picture, "x", "<= 1.5", picture <= 1.5);
}

// Half a second of shaded frames before measuring, so that the first
// benchmarks do not pay for a machine still waking up.
void warm_up() {
    bench_scene_ready();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) render_shaded(true);
}

bool has_flag(int argc, char** argv, const char* flag) {
    for (int k = 1; k < argc; ++k)
        if (std::strncmp(argv[k], flag, std::strlen(flag)) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    // Repetitions of all benchmarks are interleaved at random, so that a
    // busy spell of the machine spreads over all of them instead of spoiling
    // one.
    char repetitions[] = "--benchmark_repetitions=9";
    char min_time[] = "--benchmark_min_time=0.1";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!has_flag(argc, argv, "--benchmark_repetitions")) args.push_back(repetitions);
    if (!has_flag(argc, argv, "--benchmark_min_time")) args.push_back(min_time);
    if (!has_flag(argc, argv, "--benchmark_enable_random_interleaving")) args.push_back(interleave);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    register_frame_benchmarks();
    register_loader_benchmarks();
    register_clear_copy_benchmarks();
    register_shape_benchmarks();
    register_sort_benchmarks();
    register_record_benchmarks();

    // --benchmark_format=json or csv: every run in that format, no table.
    if (has_flag(argc, argv, "--benchmark_format") && !has_flag(argc, argv, "--benchmark_format=console")) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    const bool listing = has_flag(argc, argv, "--benchmark_list_tests");
    if (!listing) warm_up();
    median_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (listing) {
        benchmark::Shutdown();
        return 0;
    }
    print_targets(reporter);
    if (!has_flag(argc, argv, "--benchmark_filter")) {
        const long rss = viewer_peak_rss_kib();
        if (rss > 0)
            print_target("viewer peak resident memory, headless", rss / 1024.0, "MiB", "<= 5", rss <= 5 * 1024);
    }
    benchmark::Shutdown();
    return 0;
}
