// The check pass and the load pass over whole files: what they print, how
// they end, and what they leave in the model store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/rok.h"
#include "model/store.h"
#include "files/model_file.h"
#include "host/text.h"
#include "tests/support/child_run.h"
#include "tests/support/rok_text.h"

namespace {

const std::string CHECK_START = "\nData Check Start\n";
const std::string HEADER_FOUND = "ROK Header Find\n";
const std::string NO_POINTS = "メモリが足りません.p\n";

// The model store is global, so it is emptied before and after each test. Files that load go
// through load_here, which leaves the model in this process for the test to examine. Files that
// fail go through run_both, because a failing pass ends its process and would take the test
// program with it.
class Passes : public ::testing::Test {
protected:
    void SetUp() override {
        store_reset();
        host_set_encoding(host_encoding::utf8);
    }
    void TearDown() override { store_reset(); }

    // Both passes in a child process, as the start-up runs them.
    static child_result run_both(const std::string& path) {
        // The result carries the exit status, both output streams and whether the passes returned.
        // The model itself is lost with the child, so a test that wants to see the store must call
        // load_here as well.
        return run_in_child([&] {
            host_set_encoding(host_encoding::utf8);
            call_both(path);
        });
    }

    // Both passes here, for files that load; returns what they printed.
    static std::string load_here(const std::string& path) {
        ::testing::internal::CaptureStdout();
        call_both(path);
        // The passes' last lines may still be in the stdio buffer. They have to be written out
        // before the capture is taken, or the returned text would be short.
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    // The order matters: the check pass comes first, and when it refuses the file the process ends
    // there, so the load pass never starts. The argument strings are writable copies because argv
    // takes plain char pointers.
    static void call_both(const std::string& path) {
        std::string name = path;
        char program[] = "moxelfx";
        char* argv[] = {program, name.data(), nullptr};
        check_model(2, argv);
        load_model(2, argv);
    }

    static std::string write(const std::string& name, const std::vector<std::string>& lines) {
        return rok_write_temp(name, rok_join(lines));
    }
};

// The report is uneven: POINT and LINE give the highest index, FACE gives the count. Three points,
// three lines and one face therefore read ":2", ":2" and ":1".
std::string loaded_output(int points, int line_records, int face_records) {
    return CHECK_START + HEADER_FOUND + "POINT data ok :" + std::to_string(points - 1) + "\n" +
           "LINE  data ok :" + std::to_string(line_records - 1) + "\n" +
           "FACE  data ok :" + std::to_string(face_records) + "\n" + "Data Read....done\n";
}

TEST_F(Passes, WellFormedTriangleIsCountedReportedAndLoaded) {
    const std::string path = write("triangle.rok", rok_lines(rok_triangle_model()));
    EXPECT_EQ(load_here(path), loaded_output(3, 3, 1));

    ASSERT_EQ(point_count, 3);
    ASSERT_EQ(line_count, 3);
    ASSERT_EQ(face_count, 1);
    // Coordinates are stored in units of 1/512, so 768 stands for 1.5. Fractions of a unit are
    // dropped towards zero: 0.3 would be 153.6 units and is kept as 153, -0.3 as -153.
    EXPECT_EQ(vertices[1].x, 768);
    EXPECT_EQ(vertices[2].y, -153);
    EXPECT_EQ(vertices[2].z, 153);
    // Files number points and lines from 1, the store from 0, so a line written as 1 to 2 is held
    // as 0 to 1.
    EXPECT_EQ(lines[0].start, 0);
    EXPECT_EQ(lines[0].end, 1);
    EXPECT_EQ(lines[2].start, 2);
    EXPECT_EQ(lines[2].end, 0);
    EXPECT_EQ(faces[0].palette, 2);
    // The -1 in fourth place marks a face of three lines.
    EXPECT_THAT(faces[0].line_index, ::testing::ElementsAre(0, 1, 2, -1));
    EXPECT_EQ(palette_darkness[0], 30);
    EXPECT_EQ(palette_darkness[1], 0);
    // The palette has 13 entries, so index 12 is the last one filled and index 13 still holds the
    // 0 left by the reset.
    EXPECT_EQ(palette_darkness[12], 15);
    EXPECT_EQ(palette_darkness[13], 0);
    // Face preparation has not run yet.
    EXPECT_EQ(face_corners[0].corner[0], 0);
    EXPECT_EQ(draw_order[0], 0);
    // The load pass itself has marked the records as valid, although the corners and the drawing
    // order are still empty.
    EXPECT_EQ(line_ok[0], 1);
    EXPECT_EQ(face_ok[0], 1);
}

TEST_F(Passes, CommittedFixtureLoads) {
    EXPECT_EQ(load_here(TEST_DATA_DIR "/triangle.rok"), loaded_output(3, 3, 1));
    EXPECT_EQ(vertices[1].x, 768);
}

// The smallest model that loads: the report shows 0 for points and lines, being the highest index,
// and 1 for faces. The line runs from point 1 to itself, the face names that line three times, and
// leaving out the palette is no error.
TEST_F(Passes, OneRecordPerSectionGivesArraysOfOne) {
    rok_test_model m;
    m.points = {{{"0.5", "0", "0"}}};
    m.lines = {{{1, 1}}};
    m.faces = {{3, 0, {1, 1, 1}}};
    m.has_palette = false;
    EXPECT_EQ(load_here(write("one.rok", rok_lines(m))), loaded_output(1, 1, 1));
    EXPECT_EQ(point_count, 1);
    EXPECT_EQ(line_count, 1);
    EXPECT_EQ(face_count, 1);
    EXPECT_EQ(vertices[0].x, 256);
}

// The usage text appears once, which shows that the check pass ended the process before the load
// pass could print it again. The second child calls the load pass alone, since it opens the file
// for itself and must fail in the same way.
TEST_F(Passes, FileThatCannotBeOpenedEndsWithStatus2) {
    const std::string missing = rok_write_temp("present.rok", "") + ".missing";
    const child_result both = run_both(missing);
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.out, "\tMOXELHX.exe [input.rok]\n");

    const child_result load = run_in_child([&] {
        std::string name = missing;
        char program[] = "moxelfx";
        char* argv[] = {program, name.data(), nullptr};
        load_model(2, argv);
    });
    EXPECT_EQ(load.status, 2);
    EXPECT_EQ(load.out, "\tMOXELHX.exe [input.rok]\n");
}

// Whatever keeps the point section from being completed, the check pass ends with the same message
// and status 255. The outputs differ only in whether a header was found first.
TEST_F(Passes, NoCompletePointSectionRunsOutOfMemoryForVertices) {
    std::vector<std::string> triangle = rok_lines(rok_triangle_model());
    std::vector<std::string> out_of_sequence = triangle;
    // The POINT keyword stands at index 15 and the points follow from index 16 with 8 lines each,
    // so 16 + 8 is the number line of the second point.
    out_of_sequence[16 + 8] = "3";  // the second point numbered 3
    std::vector<std::string> header_with_blank = triangle;
    // A header line has to match as a whole: with one blank at the end it is not even reported as
    // found.
    header_with_blank[0] = "ROKU4 ";
    // Keeps the first point and half of the second: 12 of the 24 point lines.
    std::vector<std::string> ends_in_points(triangle.begin(), triangle.begin() + 16 + 12);
    std::vector<std::string> no_point_keyword = triangle;
    no_point_keyword[15] = "POINTS";

    struct {
        const char* name;
        std::string bytes;
        std::string out;
    } cases[] = {
        {"text without a header", "just some\rtext\r", CHECK_START + NO_POINTS},
        {"header with a blank", rok_join(header_with_blank), CHECK_START + NO_POINTS},
        {"15th line not POINT", rok_join(no_point_keyword), CHECK_START + HEADER_FOUND + NO_POINTS},
        {"point out of sequence", rok_join(out_of_sequence), CHECK_START + HEADER_FOUND + NO_POINTS},
        {"ends inside the points", rok_join(ends_in_points), CHECK_START + HEADER_FOUND + NO_POINTS},
        {"empty file", "", CHECK_START + NO_POINTS},
    };
    for (const auto& c : cases) {
        const child_result r = run_both(rok_write_temp("nopoints.rok", c.bytes));
        EXPECT_EQ(r.status, 255) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

// Lines end at the carriage return, so each line feed becomes the first character of the next
// line. The header is the first line and still matches, but the keyword is then read as a line
// feed followed by POINT, and no point section is found.
TEST_F(Passes, CarriageReturnLineFeedFileHasNoModel) {
    std::string crlf;
    for (const std::string& l : rok_lines(rok_triangle_model())) crlf += l + "\r\n";
    const child_result r = run_both(rok_write_temp("crlf.rok", crlf));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, CHECK_START + HEADER_FOUND + NO_POINTS);

    const child_result fixture = run_both(TEST_DATA_DIR "/triangle_crlf.rok");
    EXPECT_EQ(fixture.status, 255);
    EXPECT_EQ(fixture.out, CHECK_START + HEADER_FOUND + NO_POINTS);
}

TEST_F(Passes, MessagesInShiftJis) {
    const std::string path = rok_write_temp("plain.txt", "no model here\r");
    // run_both is not used here because it would set the encoding back to UTF-8 inside the child.
    const child_result r = run_in_child([&] {
        host_set_encoding(host_encoding::sjis);
        call_both(path);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, CHECK_START + "\x83\x81\x83\x82\x83\x8a\x82\xaa\x91\xab\x82\xe8\x82\xdc\x82\xb9\x82\xf1.p\n");
}

TEST_F(Passes, HeaderLetterCaseDoesNotMatter) {
    for (const char* header : {"roku4", "RoKu4"}) {
        std::vector<std::string> lines = rok_lines(rok_triangle_model());
        lines[0] = header;
        // The model from the previous spelling is still in the store and has to go before the next
        // load.
        store_reset();
        EXPECT_EQ(load_here(write("case.rok", lines)), loaded_output(3, 3, 1)) << header;
    }
}

// The false header at index 1 is followed by 15 lines, the last of them where POINT should stand.
// The search then goes on with the next line, which is the real header. "ROK Header Find" is thus
// printed twice: once here and once within loaded_output, whose own start line is cut off so that
// it does not appear twice.
TEST_F(Passes, FalseHeaderIsPassedOverForALaterOne) {
    std::vector<std::string> lines = {"junk before", "ROKU4"};
    for (int k = 0; k < 15; ++k) lines.push_back("not a point section");
    for (const std::string& l : rok_lines(rok_triangle_model())) lines.push_back(l);
    const std::string out = load_here(write("second.rok", lines));
    EXPECT_EQ(out, CHECK_START + HEADER_FOUND + loaded_output(3, 3, 1).substr(CHECK_START.size()));
    EXPECT_EQ(point_count, 3);
}

TEST_F(Passes, LeadingZeroBlockIsSkipped) {
    const std::string block = std::string(1, '\0') + std::string(127, '\r');
    const std::string path = rok_write_temp("block.rok", block + rok_join(rok_lines(rok_triangle_model())));
    EXPECT_EQ(load_here(path), loaded_output(3, 3, 1));
}

// If the rest of a cut line came back as further lines, everything after it would move down. POINT
// would no longer be the 15th line after the header, and the second point's number would not be
// where it is looked for.
TEST_F(Passes, OverlongLinesAreCutAndCountAsOneLine) {
    std::vector<std::string> lines = rok_lines(rok_triangle_model());
    lines[1] = std::string(400, 'n');       // a header line
    lines[16 + 1] = std::string(300, '7');  // an unused line of point 1
    EXPECT_EQ(load_here(write("long.rok", lines)), loaded_output(3, 3, 1));
}

std::vector<std::string> many_points(int n) {
    rok_test_model m;
    for (int i = 0; i < n; ++i) m.points.push_back({{"0", "0", "0"}});
    m.lines = {{{1, 1}}};
    m.faces = {{3, 0, {1, 1, 1}}};
    return rok_lines(m);
}

// With 10240 points the report reads ":10239", the highest index. One more is refused by the check
// pass before it prints a POINT line.
TEST_F(Passes, TenThousand240PointsFitAndOneMoreIsTooMany) {
    store_reset();
    EXPECT_EQ(load_here(write("points_max.rok", many_points(10240))), loaded_output(10240, 1, 1));
    EXPECT_EQ(point_count, 10240);

    const child_result r = run_both(write("points_over.rok", many_points(10241)));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, CHECK_START + HEADER_FOUND + "点情報が多すぎます！！(max:10240)\n");
}

TEST_F(Passes, FileEndingInsideTheLineSectionHasTooManyLines) {
    std::vector<std::string> lines = rok_lines(rok_triangle_model());
    // 16 lines up to and including POINT, 3 points of 8 lines, one keyword line and 3 line records
    // of 4 lines put FACE0 at index 53. The assertion guards this sum against changes in the
    // helper's layout.
    const size_t face0 = 16 + 3 * 8 + 1 + 3 * 4;
    ASSERT_EQ(lines[face0], "FACE0");
    // Cuts the third line record in half, so the section ends neither with a whole record nor with
    // FACE0. The check pass gives the same message as for too many lines.
    lines.resize(face0 - 2);
    const child_result r = run_both(write("open_lines.rok", lines));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, CHECK_START + HEADER_FOUND + "POINT data ok :2\n" + "線情報が多すぎます！！(max:10240)\n");
}

TEST_F(Passes, FaceSectionThatNeverClosesIsCountedThenRefused) {
    std::vector<std::string> lines = rok_lines(rok_triangle_model());
    // After FACE0 comes one face record of 6 lines, so END00 stands at 53 + 1 + 6 = 60.
    const size_t end00 = 16 + 3 * 8 + 1 + 3 * 4 + 1 + 6;
    ASSERT_EQ(lines[end00], "END00");
    lines.resize(end00);
    const child_result r = run_both(write("open_faces.rok", lines));
    EXPECT_EQ(r.status, 255);
    // Unlike points and lines, the faces are not refused by the check pass: it reports 10241, one
    // above the limit, and returns. The load pass then starts, prints "Data Read..." and ends with
    // the message and status 255.
    EXPECT_EQ(r.out, CHECK_START + HEADER_FOUND + "POINT data ok :2\nLINE  data ok :2\nFACE  data ok :10241\n" +
                         "Data Read...面情報が多すぎます！！(max:10240)\n");
}

TEST_F(Passes, FaceRecordsOfThreeAndFourCorners) {
    rok_test_model m;
    m.points = {{{"0", "0", "0"}}, {{"1", "0", "0"}}, {{"1", "1", "0"}}, {{"0", "1", "0"}}};
    m.lines = {{{1, 2}}, {{2, 3}}, {{3, 4}}, {{4, 1}}, {{1, 3}}};
    m.faces = {
        {4, 1, {1, 2, 3, 4}}, {4, 2, {1, 2, 3, 0}},  // fourth line number 0: drawn as a triangle
        {5, 3, {1, 2, 5}},                           // any count but 4 is a six-line triangle record
        {0, 20, {1, 2, 5}},                          // a palette number with no entry is kept as written
        {3, -1, {1, 2, 5}},
    };
    // The records differ in length, so reading one with the wrong number of lines would put the
    // following ones out of step. The checks on the last two faces cover that as well.
    EXPECT_EQ(load_here(write("corners.rok", rok_lines(m))), loaded_output(4, 5, 5));
    ASSERT_EQ(face_count, 5);
    EXPECT_THAT(faces[0].line_index, ::testing::ElementsAre(0, 1, 2, 3));
    EXPECT_THAT(faces[1].line_index, ::testing::ElementsAre(0, 1, 2, -1));
    EXPECT_THAT(faces[2].line_index, ::testing::ElementsAre(0, 1, 4, -1));
    EXPECT_THAT(faces[3].line_index, ::testing::ElementsAre(0, 1, 4, -1));
    EXPECT_EQ(faces[2].palette, 3);
    EXPECT_EQ(faces[3].palette, 20);
    EXPECT_EQ(faces[4].palette, -1);
    // The palette number has no say in this mark: 20 and -1 both pass.
    for (int f = 0; f < 5; ++f) EXPECT_EQ(face_ok[f], 1) << f;
}

TEST_F(Passes, PaletteEntriesUpToFourteen) {
    rok_test_model m = rok_triangle_model();
    m.palette.push_back({{255, 0, 0, 9, 9, 9}});  // a 14th entry
    m.palette.push_back({{0, 0, 0, 0, 0, 0}});    // a 15th is not read
    load_here(write("palette14.rok", rok_lines(m)));
    EXPECT_EQ(palette_darkness[0], 30);
    EXPECT_EQ(palette_darkness[1], 0);
    // One channel at 255 and two at 0 give 20. The three 9s make no difference: the next test gets
    // 20 from the same colour followed by zeros.
    EXPECT_EQ(palette_darkness[13], 20);
    EXPECT_EQ(palette_darkness[14], 0);
}

TEST_F(Passes, PaletteEndsAtTheFirstLineThatIsNotAnEntry) {
    rok_test_model m = rok_triangle_model();
    // Gives the first entry a darkness of 20, so that an entry that was read can be told from the
    // 0 of an empty store.
    m.palette[0] = {{255, 0, 0, 0, 0, 0}};
    std::vector<std::string> lines = rok_lines(m);
    // The file ends with PALC0, a count line and 13 entries of 7 lines, so PALC0 is found by
    // counting back from the end.
    const size_t palc0 = lines.size() - 2 - 13 * 7;
    ASSERT_EQ(lines[palc0], "PALC0");

    std::vector<std::string> third_bad = lines;
    // Skips PALC0, the count line and two whole entries, which leads to the first line of the
    // third entry. The first entry, read before it, is kept.
    third_bad[palc0 + 2 + 2 * 7] = "0";
    std::vector<std::string> count_bad = lines;
    count_bad[palc0 + 1] = "13";
    std::vector<std::string> no_palc0 = lines;
    no_palc0[palc0] = "PALC1";
    std::vector<std::string> ends_at_end00(lines.begin(), lines.begin() + static_cast<long>(palc0));

    struct {
        const char* name;
        std::vector<std::string> lines;
        int16_t first, second, third;
    } cases[] = {
        {"third entry not an entry", third_bad, 20, 0, 0},
        {"count line without blanks", count_bad, 0, 0, 0},
        {"no PALC0", no_palc0, 0, 0, 0},
        {"file ends after END00", ends_at_end00, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Without this the 20 from the first case would still be in the store and the later cases,
        // which expect 0, would fail.
        store_reset();
        // The report is the same in all four cases: a palette that is broken, cut short or absent
        // neither stops the load nor changes what is printed.
        EXPECT_EQ(load_here(write("palette.rok", c.lines)), loaded_output(3, 3, 1)) << c.name;
        EXPECT_EQ(palette_darkness[0], c.first) << c.name;
        EXPECT_EQ(palette_darkness[1], c.second) << c.name;
        EXPECT_EQ(palette_darkness[2], c.third) << c.name;
    }
}

TEST_F(Passes, CoordinatesOutsideTheFixedPointRangeAreHeldToIt) {
    rok_test_model m = rok_triangle_model();
    // 1e10 times 512 is far beyond 32 bits, so the value is held at the nearest limit instead of
    // wrapping around. NaN has no nearest limit and becomes 0.
    m.points[0] = {{"1e10", "-1e10", "nan"}};
    load_here(write("huge.rok", rok_lines(m)));
    EXPECT_EQ(vertices[0].x, INT32_MAX);
    EXPECT_EQ(vertices[0].y, INT32_MIN);
    EXPECT_EQ(vertices[0].z, 0);
}

TEST_F(Passes, RecordsPointingOutsideTheStoreAreMarkedAndReportedOnce) {
    rok_test_model m = rok_triangle_model();
    m.lines = {{{1, 2}}, {{2, 3}}, {{3, 1}}, {{3, 4}}, {{0, 1}}};
    m.faces = {
        {3, 0, {1, 2, 3}},     // good
        {3, 0, {1, 2, 4}},     // a line with a missing point where no corner comes from
        {4, 0, {1, 2, 3, 9}},  // no line 9
        {3, 0, {0, 1, 2}},     // no line 0
        {3, 40, {1, 2, 3}},    // palette 40 is the renderer's business
        {3, 0, {5, 1, 2}},     // a corner from the line with point 0
    };
    const std::string path = write("bad_indices.rok", rok_lines(m));
    const child_result r = run_both(path);
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(r.out, loaded_output(3, 5, 6));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("2 line(s) and 3 face(s)"));

    // The marks made in the child are gone with it, so the file is loaded again in this process.
    load_here(path);
    EXPECT_THAT(std::vector<int>(line_ok, line_ok + 5), ::testing::ElementsAre(1, 1, 1, 0, 0));
    // The second face stays valid although its third line is bad, because no corner is taken from
    // the missing point. The fifth stays valid with palette 40.
    EXPECT_THAT(std::vector<int>(face_ok, face_ok + 6), ::testing::ElementsAre(1, 1, 0, 0, 1, 0));
    // The number 0 goes through the same step down by one and is stored as -1. The record is kept
    // and marked, not dropped, so later indices do not move.
    EXPECT_EQ(lines[4].start, -1);
}

TEST_F(Passes, WellFormedModelWarnsAboutNothing) {
    const child_result r = run_both(write("quiet.rok", rok_lines(rok_triangle_model())));
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(r.err, "");
}

// Another program writes the file while it is read (here between the
// read's first look at the file and its first read): the check pass still
// reports on what was read, and then the viewer ends with status 2 and the
// reason; the load pass never runs.
void append_to_model(void* path) {
    // The pointer is the address of the test's std::string, not of its characters. If the file
    // cannot be opened nothing is added, and the test then fails on the status it expects.
    std::FILE* f = std::fopen(static_cast<const std::string*>(path)->c_str(), "ab");
    if (f == nullptr) return;
    std::fputs("more\r", f);
    std::fclose(f);
}

TEST_F(Passes, AFileWrittenWhileItIsReadEndsWithStatus2) {
    std::string path = write("changing.rok", rok_lines(rok_triangle_model()));
    const child_result r = run_in_child([&] {
        host_set_encoding(host_encoding::utf8);
        // Set inside the child, so the hook does not stay behind for other tests in this process.
        // The string it points to outlives both passes.
        file_set_whole_read_pause(append_to_model, &path);
        call_both(path);
    });
    EXPECT_EQ(r.status, 2);
    const std::string loaded = loaded_output(3, 3, 1);
    // The expected text is cut just before "Data Read", the load pass's first output: the whole
    // report of the check pass must be there and nothing after it.
    EXPECT_EQ(r.out, loaded.substr(0, loaded.find("Data Read")));
    EXPECT_THAT(r.err, ::testing::EndsWith(path + ": the file changed while it was read\n"));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// The second model differs from the first in its numbers of points, lines and faces and in its
// palette, so anything taken from it would show in the report or in the store. The exact output
// also shows that its header is not announced.
TEST_F(Passes, OnlyTheFirstCompleteModelOfAFileIsRead) {
    rok_test_model second;
    second.points = {{{"0", "0", "0"}}, {{"1", "0", "0"}}, {{"1", "1", "0"}}, {{"0", "1", "0"}}};
    second.lines = {{{1, 2}}, {{2, 3}}, {{3, 4}}, {{4, 1}}};
    second.faces = {{4, 1, {1, 2, 3, 4}}, {4, 1, {4, 3, 2, 1}}};
    second.palette.assign(13, {{255, 255, 255, 0, 0, 0}});

    std::vector<std::string> lines = rok_lines(rok_triangle_model());
    for (const std::string& l : rok_lines(second)) lines.push_back(l);
    EXPECT_EQ(load_here(write("two.rok", lines)), loaded_output(3, 3, 1));
    EXPECT_EQ(point_count, 3);
    EXPECT_EQ(face_count, 1);
    EXPECT_EQ(palette_darkness[0], 30);
    // The second model's point here has x 1, which would be stored as 512.
    EXPECT_EQ(vertices[1].x, 768);
}

TEST_F(Passes, LaterModelIsReadWhenTheFirstHasNoPointSection) {
    rok_test_model first = rok_triangle_model();
    std::vector<std::string> lines = rok_lines(first);
    // Index 16 is the number line of the first point. It must read 1, so this section is given up
    // and the search for a header goes on.
    lines[16] = "2";  // the first point numbered 2
    rok_test_model second = rok_triangle_model();
    second.points[1] = {{"2.0", "0", "0"}};
    for (const std::string& l : rok_lines(second)) lines.push_back(l);
    // The load pass prints its "." for the first POINT as well.
    const std::string out = load_here(write("first_broken.rok", lines));
    // Both headers are announced, but the counts come from the second model alone. The load pass
    // prints five dots where a file with one model gets four.
    EXPECT_EQ(out, CHECK_START + HEADER_FOUND + HEADER_FOUND +
                       "POINT data ok :2\nLINE  data ok :2\nFACE  data ok :1\nData Read.....done\n");
    // 2.0 times 512, where the first model would have left 768.
    EXPECT_EQ(vertices[1].x, 1024);
}

}  // namespace
