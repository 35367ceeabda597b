// The load pass in pieces on several threads against the serial pass: every
// stored value, every printed byte and every field of both results agree,
// on the examples, the largest model, one whose face section never closes,
// every cut of a small model, models with odd lines in one piece only, and
// files changed between the passes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/rok.h"
#include "model/store.h"
#include "tests/support/rok_text.h"
#include "tools/big_model.h"

namespace {

struct outcome {
    rok_result check{}, load{};
    std::string printed;
    std::vector<int32_t> values;  // counts, records, palette, validity marks
    unsigned threads = 0;
    bool prepared_on_load = false;
};

void collect(void* context, const char* text) { static_cast<std::string*>(context)->append(text); }

// Both passes over bytes with the split given; change, when set, alters the
// bytes between the two passes.
outcome run(std::string bytes, const rok_split& split, const std::function<void(std::string&)>& change = {}) {
    rok_set_split(split);
    store_reset();
    outcome o;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    o.check = rok_check(data, bytes.size(), collect, &o.printed);
    if (o.check.status == 0) {
        if (change) change(bytes);
        o.load = rok_load(data, bytes.size(), collect, &o.printed);
        o.threads = rok_last_load_threads();
        o.values = {point_count, line_count, face_count, palette_entries};
        for (uint16_t i = 0; i < point_count; ++i)
            o.values.insert(o.values.end(), {vertices[i].x, vertices[i].y, vertices[i].z});
        for (uint16_t i = 0; i < line_count; ++i)
            o.values.insert(o.values.end(), {lines[i].start, lines[i].end, line_ok[i]});
        for (uint16_t i = 0; i < face_count; ++i) {
            const face_record& f = faces[i];
            o.values.insert(o.values.end(), {f.palette, f.line_index[0], f.line_index[1], f.line_index[2],
                                             f.line_index[3], face_ok[i]});
        }
        // Face preparation, done by the load in pieces on the way and
        // otherwise afterwards: the same corners and order either way.
        o.prepared_on_load = take_faces_prepared();
        if (!o.prepared_on_load) prepare_face_records(0, face_count);
        for (uint16_t i = 0; i < face_count; ++i) {
            for (uint16_t c : face_corners[i].corner) o.values.push_back(static_cast<int32_t>(c) - 1);
            o.values.push_back(draw_order[i]);
        }
        for (int k = 0; k < 32; ++k) {
            o.values.push_back(palette_darkness[k]);
            o.values.insert(o.values.end(), palette_colour[k], palette_colour[k] + 6);
        }
    }
    store_reset();
    rok_set_split({0, 64 * 1024, 64});
    return o;
}

const rok_split SERIAL = {1, 0, 64};

void expect_same_result(const rok_result& a, const rok_result& b, const std::string& what) {
    EXPECT_EQ(a.status, b.status) << what;
    EXPECT_STREQ(a.message ? a.message : "", b.message ? b.message : "") << what;
    EXPECT_EQ(a.section, b.section) << what;
    EXPECT_EQ(a.line, b.line) << what;
    EXPECT_EQ(a.bad_lines, b.bad_lines) << what;
    EXPECT_EQ(a.bad_faces, b.bad_faces) << what;
    EXPECT_EQ(a.ended, b.ended) << what;
    EXPECT_EQ(a.reached, b.reached) << what;
    EXPECT_EQ(a.stop_line, b.stop_line) << what;
    EXPECT_EQ(a.expected_point, b.expected_point) << what;
    EXPECT_EQ(a.stop_ended, b.stop_ended) << what;
}

// The split run gives what the serial run gives. Returns how many threads
// the split run's load used.
unsigned expect_same(const outcome& serial, const outcome& split, const std::string& what) {
    expect_same_result(serial.check, split.check, what + " (check)");
    expect_same_result(serial.load, split.load, what + " (load)");
    EXPECT_EQ(serial.printed, split.printed) << what;
    EXPECT_TRUE(serial.values == split.values) << what;
    EXPECT_FALSE(serial.prepared_on_load) << what;
    // Only a load in pieces prepares the faces on the way.
    EXPECT_EQ(split.prepared_on_load, split.threads > 1) << what;
    return split.threads;
}

// Integer lines right-aligned in five places, as tools write them, so that
// a keyword can take the place of any of them.
std::vector<std::string> padded(std::vector<std::string> lines) {
    for (std::string& l : lines) {
        if (!l.empty() && l.size() < 5 && l.find_first_not_of("0123456789") == std::string::npos)
            l = std::string(5 - l.size(), ' ') + l;
    }
    return lines;
}

// A model of n points, n lines and n faces (triangles and quadrilaterals
// by turns), every coordinate a different plain decimal.
rok_test_model model_of(int n) {
    rok_test_model m = rok_triangle_model();
    m.points.clear();
    m.lines.clear();
    m.faces.clear();
    for (int i = 0; i < n; ++i) {
        m.points.push_back(
            {std::to_string(i) + ".25", "-" + std::to_string(i % 7) + ".5", std::to_string(i * 3) + ".125"});
        m.lines.push_back({1 + i, 1 + (i + 1) % n});
        if (i % 2 == 0)
            m.faces.push_back({3, i % 13, {1 + i, 1 + (i + 1) % n, 1 + (i + 2) % n}});
        else
            m.faces.push_back({4, i % 13, {1 + i, 1 + (i + 1) % n, 1 + (i + 2) % n, 1 + (i + 3) % n}});
    }
    return m;
}

TEST(SplitLoad, SameAsSerialOnTheExamplesAndTheLargestModelForOneToEightThreads) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name : {"cube.rok", "pyramid.rok", "torus.rok"})
        files.push_back({name, read_file_bytes(std::string(EXAMPLES_DIR) + "/" + name)});
    files.push_back({"largest", big_model_text()});
    for (const auto& [name, bytes] : files) {
        ASSERT_FALSE(bytes.empty()) << name;
        const outcome serial = run(bytes, SERIAL);
        ASSERT_EQ(serial.load.status, 0) << name;
        EXPECT_EQ(serial.threads, 1u) << name;
        for (int threads = 1; threads <= 8; ++threads) {
            for (uint16_t stride : {1, 5, 64}) {
                const std::string what =
                    name + ", " + std::to_string(threads) + " threads, pieces of " + std::to_string(stride);
                EXPECT_EQ(expect_same(serial, run(bytes, {threads, 0, stride}), what), unsigned(threads)) << what;
            }
        }
    }
}

// A big file whose face section never closes: the check pass counts one
// face past the limit, and the load pass stops there, the same on any
// number of threads (the store then holds one face more than a model may).
TEST(SplitLoad, SameAsSerialWhenTheFaceSectionNeverCloses) {
    const std::string whole = big_model_text();
    const size_t end = whole.find("END00\r");
    ASSERT_NE(end, std::string::npos);
    size_t start = end;  // the last face record: the seven lines before END00
    for (int k = 0; k < 7; ++k) start = whole.rfind('\r', start - 2) + 1;
    std::string bytes = whole.substr(0, end);
    for (int k = 0; k < 20; ++k) bytes += whole.substr(start, end - start);
    const outcome serial = run(bytes, SERIAL);
    ASSERT_EQ(serial.check.status, 0);
    ASSERT_EQ(serial.load.status, 255);
    ASSERT_GE(serial.values.size(), 3u);
    EXPECT_EQ(serial.values[2], ROK_MAX_ITEMS + 1);
    for (int threads : {2, 4, 8}) {
        const outcome split = run(bytes, {threads, 0, 64});
        const std::string what = std::to_string(threads) + " threads";
        expect_same_result(serial.check, split.check, what + " (check)");
        expect_same_result(serial.load, split.load, what + " (load)");
        EXPECT_EQ(serial.printed, split.printed) << what;
        EXPECT_TRUE(serial.values == split.values) << what;
    }
}

// Cut after every line: most cuts leave no complete model and stay serial;
// those that do not load in pieces.
TEST(SplitLoad, SameAsSerialOnEveryCutOfASmallModel) {
    const std::vector<std::string> model = rok_lines(model_of(9));
    unsigned split_loads = 0;
    for (size_t keep = 1; keep <= model.size(); ++keep) {
        const std::vector<std::string> cut(model.begin(), model.begin() + static_cast<long>(keep));
        const std::string bytes = rok_join(cut);
        const outcome serial = run(bytes, SERIAL);
        for (uint16_t stride : {1, 2, 4}) {
            const std::string what = std::to_string(keep) + " lines, pieces of " + std::to_string(stride);
            split_loads += expect_same(serial, run(bytes, {3, 0, stride}), what) == 3;
        }
    }
    EXPECT_GT(split_loads, 0u);
}

// Odd forms of a line in the records of one piece only (records 16 to 23
// of 40, pieces of 8): each form at each place of a record, in each
// section, line feeds from line ends of another convention included.
TEST(SplitLoad, SameAsSerialWithOddLinesInOnePieceOnly) {
    const rok_test_model m = model_of(40);
    const std::vector<std::string> model = padded(rok_lines(m));
    const size_t points_at = 16, lines_at = points_at + 8 * 40 + 1, faces_at = lines_at + 4 * 40 + 1;
    // The first line of each face record, for the records 16 to 23.
    std::vector<size_t> face_starts;
    for (size_t i = 0, at = faces_at; i < m.faces.size(); at += 3 + m.faces[i].line_numbers.size(), ++i)
        face_starts.push_back(at);
    const char* const forms[] = {"1e2",
                                 " 0.5",
                                 "0.5 ",
                                 "\n0.5",
                                 "0.5\n",
                                 "\n",
                                 "",
                                 "-",
                                 "x1",
                                 "+3",
                                 "-0.0",
                                 "12345678.5",
                                 "0x1p3",
                                 "inf",
                                 "nan",
                                 "1e400",
                                 "1234567.1234567",
                                 "\t\v\f2",
                                 "00000000.1",
                                 "65537"};
    const std::string long_line = std::string(140, ' ') + "7.5";
    std::vector<std::string> all_forms(std::begin(forms), std::end(forms));
    all_forms.push_back(long_line);
    const rok_split split = {4, 0, 8};
    unsigned split_loads = 0, loads = 0;
    for (int record = 16; record < 24; ++record) {
        // Every line of a point record, of a line record, of a face record.
        std::vector<size_t> places;
        for (size_t k = 0; k < 8; ++k) places.push_back(points_at + 8 * static_cast<size_t>(record) + k);
        for (size_t k = 0; k < 4; ++k) places.push_back(lines_at + 4 * static_cast<size_t>(record) + k);
        for (size_t k = 0; k < 3 + m.faces[static_cast<size_t>(record)].line_numbers.size(); ++k)
            places.push_back(face_starts[static_cast<size_t>(record)] + k);
        for (size_t at : places) {
            std::vector<std::string> forms_here = all_forms;
            // The line's own number, written oddly: still the same number.
            const std::string own = model[at];
            for (const std::string& f : {"\n" + own, own + "\n", "  " + own + " ", "+" + own, "000" + own})
                forms_here.push_back(f);
            for (const std::string& form : forms_here) {
                if (record != 16 && form.size() < 3) continue;  // the short forms once are enough
                std::vector<std::string> changed = model;
                changed[at] = form;
                const std::string bytes = rok_join(changed);
                const outcome serial = run(bytes, SERIAL);
                const std::string what = "line " + std::to_string(at + 1) + " as \"" + form + '"';
                split_loads += expect_same(serial, run(bytes, split), what) == 4;
                ++loads;
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
    // Most forms leave the sections closed, and those load in pieces.
    EXPECT_GT(split_loads, loads / 2);
}

// Bytes changed after the check pass (a file mapped while another program
// writes it): the pieces find it, and the serial pass runs instead, over
// the changed bytes, from the store the check pass left.
TEST(SplitLoad, BytesChangedAfterTheCheckPassLoadAsTheSerialPassReadsThem) {
    const std::vector<std::string> model = padded(rok_lines(model_of(40)));
    const std::string bytes = rok_join(model);
    size_t end_at = 0;
    while (model[end_at] != "END00") ++end_at;
    const size_t points_at = 16, lines_at = points_at + 8 * 40 + 1, faces_at = lines_at + 4 * 40 + 1;
    struct change {
        const char* what;
        size_t line;
        std::string text;  // as long as the line it replaces
    };
    const change changes[] = {
        {"a point number out of sequence in a late piece", points_at + 8 * 30, "   99"},
        {"a coordinate", points_at + 8 * 30 + 5, "-9.75"},
        {"the closing LINE0", lines_at - 1, "LINEX"},
        {"an early LINE0", points_at + 8 * 20, "LINE0"},
        {"an early FACE0", lines_at + 4 * 25, "FACE0"},
        {"an early END00", faces_at + 13 * 5, "END00"},
        {"a triangle made a quadrilateral", faces_at, "    4"},
        {"a quadrilateral made a triangle", faces_at + 6, "    3"},
        {"the closing END00", end_at, "END0X"},
        {"the header", 0, "ROKU5"},
        {"the POINT line", points_at - 1, "POINX"},
    };
    for (const change& c : changes) {
        std::vector<std::string> changed_lines = model;
        changed_lines[c.line] = c.text;
        // A line of the same length: the file stays where it is in memory.
        const std::string changed = rok_join(changed_lines);
        ASSERT_EQ(changed.size(), bytes.size()) << c.what;
        const auto apply = [&](std::string& b) { std::memcpy(b.data(), changed.data(), b.size()); };
        const outcome serial = run(bytes, SERIAL, apply);
        const outcome split = run(bytes, {4, 0, 8}, apply);
        expect_same(serial, split, c.what);
    }
}

TEST(SplitLoad, ThreadsOnlyForBigFilesAndNotWhenOneIsAsked) {
    const std::string largest = big_model_text();
    const std::string torus = read_file_bytes(std::string(EXAMPLES_DIR) + "/torus.rok");
    struct row {
        const char* env;  // MOXEL_THREADS, or null
        rok_split split;
        const std::string* bytes;
        unsigned threads;  // 0: more than one
    };
    const row rows[] = {
        {nullptr, {0, 64 * 1024, 64}, &torus, 1},                                           // a small file
        {"1", {0, 64 * 1024, 64}, &largest, 1},                                             // asked for one
        {"3", {0, 64 * 1024, 64}, &largest, 3},   {"20", {0, 64 * 1024, 64}, &largest, 8},  // never more than 8
        {"1", {2, 64 * 1024, 64}, &largest, 2},                                             // the setting comes first
        {nullptr, {1, 0, 64}, &largest, 1},
    };
    for (const row& r : rows) {
        if (r.env != nullptr)
            setenv("MOXEL_THREADS", r.env, 1);
        else
            unsetenv("MOXEL_THREADS");
        const outcome o = run(*r.bytes, r.split);
        EXPECT_EQ(o.load.status, 0);
        EXPECT_EQ(o.threads, r.threads) << (r.env ? r.env : "unset") << " " << r.split.threads;
    }
    unsetenv("MOXEL_THREADS");
}

}  // namespace
