// The viewer from the outside: banner, options, the loader's messages and
// the exit status, for good and bad model files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/rok_text.h"
#include "tests/support/run_program.h"

namespace {

const std::string BANNER = "\nMOXEL ver1.0 (c) the moxel port\n\n";
const std::string CANNOT_OPEN = "\tMOXELHX.exe [input.rok]\n";

run_result moxelfx(std::vector<std::string> args, const char* encoding = "--encoding=utf8") {
    args.insert(args.begin(), {"--display=none", encoding});
    return run_program(MOXELFX_PATH, args);
}

// Model files are named by relative paths: an absolute one starts with "/"
// and would be scanned as an option as well.
std::string relative(const std::string& path) {
    return std::filesystem::relative(path, std::filesystem::current_path()).string();
}

std::string temp_model(const std::string& name, const std::string& bytes) {
    return relative(rok_write_temp(name, bytes));
}

std::string triangle_file() { return temp_model("cli_triangle.rok", rok_join(rok_lines(rok_triangle_model()))); }

std::string loader_output(int points, int line_records, int face_records) {
    return "\nData Check Start\nROK Header Find\nPOINT data ok :" + std::to_string(points - 1) +
           "\nLINE  data ok :" + std::to_string(line_records - 1) + "\nFACE  data ok :" + std::to_string(face_records) +
           "\nData Read....done\n";
}

TEST(Cli, NoArgumentPrintsTheBannerAndEnds) {
    const run_result r = moxelfx({});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, BANNER);
}

TEST(Cli, HelpOptionEndsBeforeTheModelIsOpened) {
    const run_result alone = moxelfx({"-?"});
    EXPECT_EQ(alone.exit_status, 0);
    EXPECT_EQ(alone.out, BANNER);

    // Earlier options are still reported; the missing model is never tried.
    const run_result later = moxelfx({"missing.rok", "-q", "/?", "-b600"});
    EXPECT_EQ(later.exit_status, 0);
    EXPECT_EQ(later.out, BANNER + "Option error.\n");
}

TEST(Cli, ModelThatCannotBeOpenedEndsWithStatus2) {
    const run_result plain = moxelfx({"missing.rok"});
    EXPECT_EQ(plain.exit_status, 2);
    EXPECT_EQ(plain.out, BANNER + CANNOT_OPEN);

    // A name starting with "/" is scanned as an option as well.
    const run_result slash = moxelfx({"/nonexistent/model.rok"});
    EXPECT_EQ(slash.exit_status, 2);
    EXPECT_EQ(slash.out, BANNER + "Option error.\n" + CANNOT_OPEN);

    // An option before the file name is argument 1 and so the model file.
    const run_result option_first = moxelfx({"-w", triangle_file()});
    EXPECT_EQ(option_first.exit_status, 2);
    EXPECT_EQ(option_first.out, BANNER + CANNOT_OPEN);
}

TEST(Cli, UnknownOptionIsReportedAndTheModelStillLoads) {
    const run_result r = moxelfx({triangle_file(), "-q", "-b600"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, BANNER + "Option error.\n" + loader_output(3, 3, 1));
    EXPECT_EQ(r.err, "");
}

TEST(Cli, FileWithoutAModelRunsOutOfMemoryForVertices) {
    const std::string path = temp_model("cli_text.rok", "no model\rhere\r");
    const run_result utf8 = moxelfx({path});
    EXPECT_EQ(utf8.exit_status, 255);
    EXPECT_EQ(utf8.out, BANNER + "\nData Check Start\nメモリが足りません.p\n");

    const run_result sjis = moxelfx({path}, "--encoding=sjis");
    EXPECT_EQ(sjis.exit_status, 255);
    EXPECT_EQ(sjis.out, BANNER + "\nData Check Start\n" +
                            "\x83\x81\x83\x82\x83\x8a\x82\xaa\x91\xab\x82\xe8\x82\xdc\x82\xb9\x82\xf1.p\n");
}

TEST(Cli, TooManyPointsEndsWithStatus255) {
    rok_test_model m;
    for (int i = 0; i < 10241; ++i) m.points.push_back({{"0", "0", "0"}});
    m.lines = {{{1, 1}}};
    m.faces = {{3, 0, {1, 1, 1}}};
    const run_result r = moxelfx({temp_model("cli_points.rok", rok_join(rok_lines(m)))});
    EXPECT_EQ(r.exit_status, 255);
    EXPECT_EQ(r.out, BANNER + "\nData Check Start\nROK Header Find\n点情報が多すぎます！！(max:10240)\n");
}

TEST(Cli, ExampleTorusLoads) {
    const run_result r = moxelfx({relative(EXAMPLES_DIR "/torus.rok")});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, BANNER + loader_output(240, 600, 360));
    EXPECT_EQ(r.err, "");
}

// The face names the broken line in its third slot, which its corners do
// not come from: it is drawn, and only the line is left out.
TEST(Cli, RecordsOutsideTheStoreGetOneWarningOnTheErrorStream) {
    rok_test_model m = rok_triangle_model();
    m.lines.push_back({{2, 7}});
    m.faces.push_back({3, 0, {1, 2, 4}});
    m.faces.push_back({3, 0, {1, 4, 2}});  // its second line gives corner 7
    const run_result r = moxelfx({temp_model("cli_bad.rok", rok_join(rok_lines(m)))});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, BANNER + loader_output(3, 4, 3));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_THAT(r.err, ::testing::StartsWith("moxelfx: 1 line(s) and 1 face(s)"));
}

}  // namespace
