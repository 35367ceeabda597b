// The viewer program on model files that try to break it, run as a child
// process headless and without keys: each file must end with the loader's
// message and status, or load, draw its first frame and end with status 0
// when the (empty) key script is used up. Never a signal, never a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/hostile_models.h"
#include "tests/support/rok_text.h"
#include "tests/support/run_program.h"

namespace {

// Model files are named by relative paths: an absolute one starts with "/"
// and would be scanned as an option as well.
std::string relative(const std::string& path) {
    return std::filesystem::relative(path, std::filesystem::current_path()).string();
}

run_result moxelfx(const std::string& model, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"--display=none", "--encoding=utf8", model};
    args.insert(args.end(), options.begin(), options.end());
    run_options limits;
    limits.timeout_seconds = 120;
    return run_program(MOXELFX_PATH, args, limits);
}

// What the program printed after its banner (a newline, the name and
// version, a credit and an empty line); the whole output when the banner is
// missing.
std::string after_banner(const std::string& out) {
    if (out.rfind("\nMOXEL ver1.0 ", 0) != 0) return out;
    const size_t end = out.find("\n\n", 1);
    return end == std::string::npos ? out : out.substr(end + 2);
}

void expect_end(const hostile_file& file, const std::vector<std::string>& options = {}) {
    const run_result r = moxelfx(relative(rok_write_temp("hostile_" + file.name + ".rok", file.bytes)), options);
    ASSERT_TRUE(r.started) << file.name;
    EXPECT_FALSE(r.timed_out) << file.name;
    EXPECT_EQ(r.signal, 0) << file.name << "\n" << r.err;
    const std::string out = after_banner(r.out);
    if (file.exact) {
        EXPECT_EQ(r.exit_status, file.status) << file.name << "\n" << r.err;
        EXPECT_EQ(out, file.out) << file.name;
    } else {
        EXPECT_TRUE(hostile_end_allowed(r.exit_status, out))
            << file.name << ": status " << r.exit_status << ", printed\n" << out << "\n" << r.err;
    }
}

void expect_ends(const std::vector<hostile_file>& files, const std::vector<std::string>& options = {}) {
    for (const hostile_file& file : files) expect_end(file, options);
}

TEST(CliHostile, EachWayOfRefusingAFile) { expect_ends(hostile_failure_classes()); }

TEST(CliHostile, ModelThatIsAFolderOrNamedByNothingCannotBeOpened) {
    const std::string folder = relative(std::filesystem::path(rok_write_temp("hostile_probe", "")).parent_path());
    for (const std::string& name : {folder, std::string()}) {
        const run_result r = moxelfx(name);
        EXPECT_EQ(r.exit_status, 2) << name;
        EXPECT_EQ(after_banner(r.out), "\tMOXELHX.exe [input.rok]\n") << name;
    }
}

TEST(CliHostile, CutsOfAModel) { expect_ends(hostile_cuts(hostile_base_model(), 13)); }

TEST(CliHostile, ZeroBlocks) { expect_ends(hostile_zero_blocks(hostile_base_model(), 37)); }

TEST(CliHostile, NumbersOutOfEveryRange) {
    expect_ends(hostile_number_files());
    expect_ends(hostile_number_files(), {"-b65535", "-c-1", "-x-32768", "-y32767", "-z12345"});
    expect_ends(hostile_number_files(), {"-w", "-b30000", "-c127"});
}

TEST(CliHostile, IndicesOutsideTheStore) {
    expect_ends(hostile_index_files());
    expect_ends(hostile_index_files(), {"-w"});
}

TEST(CliHostile, OverlongLines) { expect_ends(hostile_long_line_files()); }

TEST(CliHostile, SectionsAtTheRecordLimitAndOneMore) {
    expect_ends(hostile_limit_files());
    expect_ends(hostile_limit_files(), {"-w"});
}

TEST(CliHostile, Noise) { expect_ends(hostile_noise_files()); }

}  // namespace
