// The converter from ROK files to OBJ meshes, from the outside: the OBJ and
// MTL text it writes, and the loader's messages and statuses for files it
// refuses, byte for byte as the viewer gives them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/rok_text.h"
#include "tests/support/run_program.h"

namespace {

const std::string BANNER = "\nMOXEL ver1.0 (c) the moxel port\n\n";

std::string scratch(const std::string& name) { return rok_temp_path(name); }

// Relative names, as the viewer would scan an absolute one as an option.
std::string relative(const std::string& path) {
    return std::filesystem::relative(path, std::filesystem::current_path()).string();
}

run_result rokconv(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--encoding=utf8"};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(ROKCONV_PATH, all);
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& start) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(start, 0) == 0) out.push_back(line);
    }
    return out;
}

// Points 1 to 4 are a square whose loop runs 1-2-4-3 (the viewer fills it
// from its sorted corners 1, 2, 3, 4); the triangle's lines are stored
// against the direction of its loop; line 7 is on no face.
rok_test_model square_and_triangle() {
    rok_test_model m = rok_triangle_model();
    m.points = {{{"0", "0", "0"}},
                {{"1.5", "0", "0"}},
                {{"0", "-0.3", "0.3"}},
                {{"1.5", "-0.3", "0.3"}},
                {{"-1", "2", "0.001953125"}}};
    m.lines = {{{1, 2}}, {{4, 2}}, {{3, 4}}, {{1, 3}}, {{1, 5}}, {{3, 5}}, {{2, 5}}};
    m.faces = {{4, 2, {1, 2, 3, 4}}, {3, 1, {5, 4, 6}}};
    return m;
}

TEST(ConvertToObj, WritesModelUnitsLoopOrderAndOneMaterialPerEntry) {
    const std::string rok = rok_write_temp("square.rok", rok_join(rok_lines(square_and_triangle())));
    const std::string obj = scratch("square.obj");
    const run_result r = rokconv({"--no-aspect", rok, obj});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const std::string text = read_file_bytes(obj);
    EXPECT_THAT(lines_starting(text, "mtllib "), ::testing::ElementsAre("mtllib square.mtl"));
    // The stored values over 512, y and z negated (OBJ y points up, z toward the
    // viewer): -0.3 and 0.3 are stored as -153 and 153.
    EXPECT_THAT(lines_starting(text, "v "),
                ::testing::ElementsAre("v 0 0 0", "v 1.5 0 0", "v 0 0.298828125 -0.298828125",
                                       "v 1.5 0.298828125 -0.298828125", "v -1 -2 -0.001953125"));
    EXPECT_THAT(lines_starting(text, "f "), ::testing::ElementsAre("f 1 2 4 3", "f 5 1 3"));
    EXPECT_THAT(lines_starting(text, "usemtl "), ::testing::ElementsAre("usemtl palette_2", "usemtl palette_1"));
    EXPECT_THAT(lines_starting(text, "l "), ::testing::ElementsAre("l 2 5"));

    // Entry 0 is black, entry 1 white, the rest 128, 128, 128 and 1, 2, 3.
    const std::string mtl = read_file_bytes(scratch("square.mtl"));
    EXPECT_EQ(lines_starting(mtl, "newmtl ").size(), 13u);
    EXPECT_THAT(mtl, ::testing::HasSubstr("newmtl palette_0\nKd 0 0 0\nKa 0 0 0\n"));
    EXPECT_THAT(mtl, ::testing::HasSubstr("newmtl palette_1\nKd 1 1 1\nKa 0 0 0\n"));
    std::istringstream entry(mtl.substr(mtl.find("newmtl palette_12\n")));
    std::string name, kd, ka;
    double c[6];
    entry >> name >> name >> kd >> c[0] >> c[1] >> c[2] >> ka >> c[3] >> c[4] >> c[5];
    EXPECT_EQ(kd, "Kd");
    EXPECT_EQ(ka, "Ka");
    const double expected[6] = {128, 128, 128, 1, 2, 3};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(c[k], expected[k] / 255.0) << k;
}

TEST(ConvertToObj, FacesTheViewerDoesNotDrawAreLeftOutWithAWarning) {
    rok_test_model m = rok_triangle_model();
    m.lines.push_back({{2, 7}});           // no point 7
    m.faces.push_back({3, 0, {1, 4, 2}});  // takes a corner from that line
    m.faces.push_back({3, 0, {1, 2, 9}});  // no line 9
    m.faces.push_back({3, 0, {1, 2, 4}});  // names it where no corner comes from: drawn
    const std::string rok = rok_write_temp("bad-faces.rok", rok_join(rok_lines(m)));
    const run_result r = rokconv({rok, scratch("bad-faces.obj")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_THAT(lines_starting(read_file_bytes(scratch("bad-faces.obj")), "f "),
                ::testing::ElementsAre("f 1 2 3", "f 1 2 3"));
    // The loader's own warning, then the converter's.
    EXPECT_THAT(r.err, ::testing::StartsWith("rokconv: 1 line(s) and 2 face(s)"));
    EXPECT_THAT(r.err, ::testing::HasSubstr("rokconv: 2 face(s) left out"));
}

// ---- files the loader refuses -----------------------------------------------

struct refused_case {
    const char* name;
    std::string bytes;  // empty: the file does not exist
    int status;
};

std::vector<refused_case> refused_cases() {
    rok_test_model many_points;
    for (int i = 0; i < 10241; ++i) many_points.points.push_back({{"0", "0", "0"}});
    many_points.lines = {{{1, 1}}};
    many_points.faces = {{3, 0, {1, 1, 1}}};
    std::string crlf;
    for (const std::string& line : rok_lines(rok_triangle_model())) crlf += line + "\r\n";
    std::vector<std::string> open_faces = rok_lines(rok_triangle_model());
    open_faces.resize(open_faces.size() - 2 - 13 * 7 - 1);  // cut "END00" and the palette
    return {
        {"missing.rok", "", 2},
        {"no-model.rok", "no model\rhere\r", 255},
        {"crlf.rok", crlf, 255},
        {"many-points.rok", rok_join(rok_lines(many_points)), 255},
        {"open-faces.rok", rok_join(open_faces), 255},
    };
}

TEST(ConvertToObj, RefusedFilesGiveTheViewersMessagesAndStatusAndNoOutput) {
    for (const refused_case& c : refused_cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = c.bytes.empty() ? scratch(c.name) : rok_write_temp(c.name, c.bytes);
        const std::string obj = scratch(std::string(c.name) + ".obj");
        const run_result viewer = run_program(MOXELFX_PATH, {"--display=none", "--encoding=utf8", relative(path)});
        ASSERT_EQ(viewer.out.rfind(BANNER, 0), 0u);
        const run_result r = rokconv({relative(path), obj});
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(r.exit_status, viewer.exit_status);
        EXPECT_EQ(r.out, viewer.out.substr(BANNER.size()));
        EXPECT_FALSE(std::filesystem::exists(obj));
        EXPECT_FALSE(std::filesystem::exists(scratch(std::string(c.name) + ".mtl")));
    }
}

}  // namespace
