// The whole viewer, in this process, on model files that try to break it:
// every cut of a model, 0-byte blocks everywhere, numbers and indices out of
// every range, overlong lines, the record limits and noise. Each run must end
// with the loader's message and status, or load, draw a shaded and a wire
// frame with turns and zoom steps, and end with status 0 when the keys are
// used up. The model is fed from memory and the program's exits come back
// through the host's exit hook, so thousands of runs take little time.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/store.h"
#include "files/model_file.h"
#include "host/host.h"
#include "raster/gx.h"
#include "tests/support/child_run.h"
#include "tests/support/hostile_models.h"
#include "viewer/settings.h"
#include "viewer/viewer.h"

namespace {

const char* const MODEL_NAME = "hostile.rok";
const char* const KEYS = "--keys=Up,Left,PgUp,Insert,Delete,w,Down,Tab,p";

std::jmp_buf exit_point;
int exit_status = -1;

// Nothing on the way from the program to here holds an object to destroy,
// so jumping back is as good as the program's end.
[[noreturn]] void back_to_test(int status) {
    exit_status = status;
    std::longjmp(exit_point, 1);
}

struct viewer_end {
    int status;
    std::string out;  // after the banner
    bool banner;      // standard output began with the banner
};

viewer_end run_viewer(const std::string& bytes, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"moxelfx", "--display=none", "--encoding=utf8", KEYS, MODEL_NAME};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    char** arguments = argv.data();
    static const host_program_info info = {"moxelfx", moxelfx_usage};

    viewer_reset();
    file_register_memory(MODEL_NAME, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Standard output is caught for the test. The error stream is left alone,
    // so that a sanitizer's report stays in sight (the loader's notes about
    // records it leaves out show there too).
    std::FILE* out = std::tmpfile();
    std::fflush(stdout);
    const int saved_stdout = dup(1);
    dup2(fileno(out), 1);
    host_set_exit_hook(back_to_test);
    exit_status = -1;
    if (setjmp(exit_point) == 0) {
        host_init(&argc, &arguments, &info);
        moxelfx_main(argc, arguments);
    }
    std::fflush(stdout);
    dup2(saved_stdout, 1);
    close(saved_stdout);
    host_set_exit_hook(nullptr);
    file_register_memory(nullptr, nullptr, 0);
    viewer_reset();

    std::string text = read_all(out);
    std::fclose(out);
    // The banner is a newline, the program's name and version, a credit and
    // an empty line.
    const bool banner = text.rfind("\nMOXEL ver1.0 ", 0) == 0 && text.find("\n\n", 1) != std::string::npos;
    return {exit_status, banner ? text.substr(text.find("\n\n", 1) + 2) : text, banner};
}

void expect_end(const hostile_file& file, const std::vector<std::string>& options = {}) {
    const viewer_end end = run_viewer(file.bytes, options);
    ASSERT_TRUE(end.banner) << file.name;
    if (file.exact) {
        EXPECT_EQ(end.status, file.status) << file.name;
        EXPECT_EQ(end.out, file.out) << file.name;
    } else {
        EXPECT_TRUE(hostile_end_allowed(end.status, end.out)) << file.name << ": status " << end.status << ", printed\n"
                                                              << end.out;
    }
}

void expect_ends(const std::vector<hostile_file>& files, const std::vector<std::string>& options = {}) {
    for (const hostile_file& file : files) expect_end(file, options);
}

TEST(ViewerHostile, EveryCutOfAModelEndsAsTheSectionItStopsInSays) {
    expect_ends(hostile_cuts(hostile_base_model(), 1));
    expect_ends(hostile_cuts(rok_triangle_model(), 1));
}

TEST(ViewerHostile, ZeroBlocksAtLineStartsAreAbsentAndAnywhereElseAreSafe) {
    expect_ends(hostile_zero_blocks(hostile_base_model(), 1));
}

TEST(ViewerHostile, EachWayOfRefusingAFile) { expect_ends(hostile_failure_classes()); }

TEST(ViewerHostile, NumbersOutOfEveryRangeLoadAndDraw) {
    const std::vector<hostile_file> files = hostile_number_files();
    expect_ends(files);
    // Extreme views of the same files: zoom, background and initial turns.
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"-b65535", "-c-1"},
                                               {"-b0", "-c127", "-w"},
                                               {"-b30000", "-c128", "-x-32768", "-y32767", "-z12345"},
                                               {"-b1", "-c-32768", "-x90", "-y-90", "-w"}}) {
        expect_ends(files, options);
    }
}

TEST(ViewerHostile, IndicesOutsideTheStoreAreLeftOutOfEveryFrame) {
    expect_ends(hostile_index_files());
    expect_ends(hostile_index_files(), {"-w", "-b900"});
}

TEST(ViewerHostile, OverlongLines) { expect_ends(hostile_long_line_files()); }

TEST(ViewerHostile, SectionsAtTheRecordLimitAndOneMore) { expect_ends(hostile_limit_files()); }

TEST(ViewerHostile, NoiseEndsInAnAllowedWay) {
    expect_ends(hostile_noise_files());
    expect_ends(hostile_noise_files(), {"-w"});
}

}  // namespace
