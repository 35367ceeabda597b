// The loader's core on files in memory: the direct decimal conversion equals
// strtod bit for bit, the two ways of reading lines (in place for clean
// files, byte for byte for the rest) give the same model, messages and
// statuses, and a failure comes back as a status, a message and the place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/rok.h"
#include "model/store.h"
#include "tests/support/rok_text.h"

namespace {

uint64_t bits_of(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// strtod of the text, 0-terminated.
double libc_strtod(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

void expect_same_as_strtod(const std::string& text) {
    const double ours = rok_strtod(text.data(), text.size());
    const double theirs = libc_strtod(text);
    // NaNs may differ only in payload and sign as strtod gives them; both
    // come from strtod itself here, so all bits must agree.
    ASSERT_EQ(bits_of(ours), bits_of(theirs)) << '"' << text << '"';
}

TEST(RealLines, EqualStrtodOnTheTextsThatDecideTheWay) {
    const char* const texts[] = {"0",
                                 "-0",
                                 "+0",
                                 "0.0",
                                 "-0.000",
                                 "1.5",
                                 "-0.3",
                                 "0.3",
                                 " \t\n\v\f1.25",
                                 "+.5",
                                 "5.",
                                 ".",
                                 "-.",
                                 "+",
                                 "",
                                 "e5",
                                 ".e5",
                                 "1e",
                                 "1e+",
                                 "1E-",
                                 "1e5",
                                 "1E+5",
                                 "2.5e-3",
                                 "-7e22",
                                 "7e23",
                                 "1e-22",
                                 "1e-23",
                                 "3e-300",
                                 "1e400",
                                 "-1e400",
                                 "0e999999",
                                 "0.0e-999999999999",
                                 "123456789012345",
                                 "1234567890123456",
                                 "0.000000000000000000000000123",
                                 "12345678901234.5",
                                 "1234567890123.45e3",
                                 "9007199254740993",
                                 "4.35",
                                 "0.1",
                                 "0.7",
                                 "1.23456789012345",
                                 "1.234567890123456",
                                 "000000000000000000001.5",
                                 "1.50000000000000000000",
                                 "0x1p3",
                                 "0X1P-2",
                                 "-0x10",
                                 "0x",
                                 "0xg",
                                 "00x1",
                                 "inf",
                                 "-INF",
                                 "infinity",
                                 "nan",
                                 "-nan",
                                 "NaN(123)",
                                 "1.5abc",
                                 "12 34",
                                 "1..5",
                                 "1.5.5",
                                 "--1",
                                 "+-1",
                                 "1e+-5",
                                 "1,5",
                                 "\n-2.5e+2",
                                 "    0",
                                 "   13",
                                 "-0.640000",
                                 "0.012560"};
    for (const char* text : texts) expect_same_as_strtod(text);
}

// The size bounds the text as if it ended there.
TEST(RealLines, SizeEndsTheTextLikeAZeroByte) {
    EXPECT_EQ(rok_strtod("1.5", 2), 1.0);
    EXPECT_EQ(rok_strtod("25e3", 3), 25.0);
    EXPECT_EQ(rok_strtod("   7", 2), 0.0);
    EXPECT_EQ(rok_strtod("0x10", 2), 0.0);
    EXPECT_EQ(rok_strtod("4\0"
                         "5",
                         3),
              4.0);
    const std::string long_line = std::string(200, ' ') + "3.75";
    EXPECT_EQ(rok_strtod(long_line.data(), long_line.size()), 3.75);
}

// Every line of the example models (the coordinates among them).
TEST(RealLines, EqualStrtodOnEveryLineOfTheExamples) {
    size_t checked = 0;
    for (const char* name : {"cube.rok", "pyramid.rok", "torus.rok"}) {
        const std::string bytes = read_file_bytes(std::string(EXAMPLES_DIR) + "/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        size_t start = 0;
        for (size_t cr = bytes.find('\r'); cr != std::string::npos; cr = bytes.find('\r', start)) {
            expect_same_as_strtod(bytes.substr(start, cr - start));
            start = cr + 1;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000u);
}

// Text that looks like a number in many ways: blanks, signs, digits on
// either side of a point, leading and trailing zeros, exponents with and
// without digits, and now and then something strtod reads differently.
std::string random_number_text(std::mt19937_64& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
    static const char* const odd[] = {"0x", "inf", "nan", "e", ".", "-", "x", " "};
    std::string t;
    for (int k = pick(8) == 0 ? pick(3) + 1 : 0; k > 0; --k) t += " \t\n"[pick(3)];
    const int sign = pick(4);
    if (sign == 1) t += '-';
    if (sign == 2) t += '+';
    if (pick(16) == 0) t += odd[pick(8)];
    for (int k = pick(6) == 0 ? pick(4) : 0; k > 0; --k) t += '0';
    const int whole = pick(3) == 0 ? pick(19) : pick(4);
    for (int k = 0; k < whole; ++k) t += static_cast<char>('0' + pick(10));
    if (pick(4) != 0) {
        t += '.';
        const int fraction = pick(3) == 0 ? pick(20) : pick(8);
        for (int k = 0; k < fraction; ++k) t += static_cast<char>('0' + pick(10));
        for (int k = pick(6) == 0 ? pick(6) : 0; k > 0; --k) t += '0';
    }
    if (pick(3) == 0) {
        t += "eE"[pick(2)];
        if (pick(2) == 0) t += "+-"[pick(2)];
        const int digits = pick(4);
        for (int k = 0; k < digits; ++k) t += static_cast<char>('0' + pick(k == 0 ? 4 : 10));
    }
    if (pick(8) == 0) t += "x.e5 \n"[pick(6)];
    return t;
}

TEST(RealLines, EqualStrtodOnTwoMillionRandomTexts) {
    std::mt19937_64 rng(20261221);
    for (int n = 0; n < 2000000; ++n) {
        const std::string text = random_number_text(rng);
        const double ours = rok_strtod(text.data(), text.size());
        const double theirs = libc_strtod(text);
        if (bits_of(ours) != bits_of(theirs)) {
            ADD_FAILURE() << '"' << text << "\": " << ours << " against strtod's " << theirs;
            return;
        }
    }
}

// ---- the passes ---------------------------------------------------------------

struct pass_outcome {
    rok_result check, load;
    std::string printed;
    std::vector<int32_t> coords;
    std::vector<int16_t> records;
    std::vector<int16_t> darkness;
};

void collect(void* context, const char* text) { static_cast<std::string*>(context)->append(text); }

pass_outcome run_passes(const std::string& bytes) {
    store_reset();
    pass_outcome o{};
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    o.check = rok_check(data, bytes.size(), collect, &o.printed);
    if (o.check.status == 0) {
        o.load = rok_load(data, bytes.size(), collect, &o.printed);
        for (uint16_t i = 0; i < point_count; ++i)
            o.coords.insert(o.coords.end(), {vertices[i].x, vertices[i].y, vertices[i].z});
        for (uint16_t i = 0; i < line_count; ++i) o.records.insert(o.records.end(), {lines[i].start, lines[i].end});
        for (uint16_t i = 0; i < face_count; ++i) {
            const face_record& f = faces[i];
            o.records.insert(o.records.end(),
                             {f.palette, f.line_index[0], f.line_index[1], f.line_index[2], f.line_index[3]});
        }
        o.darkness.assign(palette_darkness, palette_darkness + 32);
    }
    store_reset();
    return o;
}

void expect_same(const rok_result& a, const rok_result& b, const std::string& what) {
    EXPECT_EQ(a.status, b.status) << what;
    EXPECT_EQ(a.message == nullptr, b.message == nullptr) << what;
    if (a.message != nullptr && b.message != nullptr) {
        EXPECT_STREQ(a.message, b.message) << what;
    }
    EXPECT_EQ(a.section, b.section) << what;
    EXPECT_EQ(a.line, b.line) << what;
}

// A 0 byte and the 127 bytes after it, at the start of a file, belong to no
// line: the file reads as if they were absent, but only byte for byte.
TEST(Passes, InPlaceAndByteForByteReadingGiveTheSameModel) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name : {"cube.rok", "pyramid.rok", "torus.rok"})
        files.push_back({name, read_file_bytes(std::string(EXAMPLES_DIR) + "/" + name)});
    std::vector<std::string> triangle = rok_lines(rok_triangle_model());
    files.push_back({"triangle", rok_join(triangle)});
    std::vector<std::string> open_faces(triangle.begin(), triangle.begin() + 16 + 3 * 8 + 1 + 3 * 4 + 1 + 6);
    files.push_back({"faces never closed", rok_join(open_faces)});
    std::vector<std::string> two = {"junk", "ROKU4", "x"};
    two.insert(two.end(), triangle.begin(), triangle.end());
    files.push_back({"two headers", rok_join(two)});
    std::vector<std::string> long_lines = triangle;
    long_lines[16 + 5] = std::string(300, ' ') + "2.5";  // cut at 131: only blanks are read
    long_lines[16 + 8] = std::string(140, ' ') + "2";    // point number beyond the cut reads 0
    files.push_back({"long lines", rok_join(long_lines)});
    files.push_back({"no header", "abc\rdef\r"});

    const std::string block = std::string(1, '\0') + std::string(127, 'B');
    for (const auto& [name, bytes] : files) {
        const pass_outcome in_place = run_passes(bytes);
        const pass_outcome by_byte = run_passes(block + bytes);
        expect_same(in_place.check, by_byte.check, name + " (check)");
        expect_same(in_place.load, by_byte.load, name + " (load)");
        EXPECT_EQ(in_place.printed, by_byte.printed) << name;
        EXPECT_EQ(in_place.coords, by_byte.coords) << name;
        EXPECT_EQ(in_place.records, by_byte.records) << name;
        EXPECT_EQ(in_place.darkness, by_byte.darkness) << name;
    }
}

// Every line the passes read as an integer or a coordinate, written in
// each of many forms: the usual right-aligned digits, the edges of what is
// read in one word (seven and eight bytes, no digits, an empty line) and
// the forms that are not (signs, other blanks, text after the number). In
// place and byte for byte must agree on the model, the text and the place.
TEST(Passes, EveryFormOfANumberLineReadsTheSameInPlaceAndByteForByte) {
    const std::vector<std::string> model = rok_lines(rok_triangle_model());
    const char* const forms[] = {"1",          "    1",      "    2",
                                 "    3",      "   13",      "      1",
                                 "0000002",    "00000003",   "       1",
                                 "1234567",    "12345678",   "65537",
                                 "4294967297", "",           "     ",
                                 "  1 ",       "1 2",        " 1x",
                                 "+1",         "-1",         "   -2",
                                 "\t1",        "\f 2",       " \v3",
                                 "1\t",        "x1",         "-0.640000",
                                 "0.5",        "1.",         ".5",
                                 ".",          "-",          "1234567.1234567",
                                 "12345678.5", "1.12345678", "-.25",
                                 "1e2",        "0.5 ",       " 0.5",
                                 "1.5x",       "00000000.1"};
    const std::string block = std::string(1, '\0') + std::string(127, 'B');
    for (size_t at = 16; at < model.size(); ++at) {
        for (const char* form : forms) {
            std::vector<std::string> changed = model;
            changed[at] = form;
            const std::string bytes = rok_join(changed);
            const pass_outcome in_place = run_passes(bytes);
            const pass_outcome by_byte = run_passes(block + bytes);
            const std::string what = "line " + std::to_string(at + 1) + " as \"" + form + '"';
            expect_same(in_place.check, by_byte.check, what + " (check)");
            expect_same(in_place.load, by_byte.load, what + " (load)");
            ASSERT_EQ(in_place.printed, by_byte.printed) << what;
            ASSERT_EQ(in_place.coords, by_byte.coords) << what;
            ASSERT_EQ(in_place.records, by_byte.records) << what;
            ASSERT_EQ(in_place.darkness, by_byte.darkness) << what;
        }
    }
}

// In place, the file is read in blocks of 64 bytes: the model moved across
// every offset within a block, behind lines of up to three blocks with no
// carriage return, whole and cut after each of its lines, reads as it does
// byte for byte.
TEST(Passes, EveryPlaceOfTheModelAgainstTheBlocksReadsTheSame) {
    const std::vector<std::string> model = rok_lines(rok_triangle_model());
    const std::string block = std::string(1, '\0') + std::string(127, 'B');
    for (size_t shift = 0; shift < 200; ++shift) {
        for (size_t keep = shift < 64 ? 1 : model.size(); keep <= model.size(); ++keep) {
            std::vector<std::string> lines = {std::string(shift, 'j')};
            lines.insert(lines.end(), model.begin(), model.begin() + static_cast<long>(keep));
            const std::string bytes = rok_join(lines);
            const pass_outcome in_place = run_passes(bytes);
            const pass_outcome by_byte = run_passes(block + bytes);
            const std::string what = std::to_string(shift) + " bytes before, " + std::to_string(keep) + " lines";
            expect_same(in_place.check, by_byte.check, what + " (check)");
            expect_same(in_place.load, by_byte.load, what + " (load)");
            ASSERT_EQ(in_place.printed, by_byte.printed) << what;
            ASSERT_EQ(in_place.coords, by_byte.coords) << what;
            ASSERT_EQ(in_place.records, by_byte.records) << what;
            ASSERT_EQ(in_place.darkness, by_byte.darkness) << what;
        }
    }
}

TEST(Passes, FailuresComeBackWithStatusMessageAndPlace) {
    const pass_outcome none = run_passes("abc\rdef\r");
    EXPECT_EQ(none.check.status, 255);
    EXPECT_STREQ(none.check.message, "メモリが足りません.p\n");
    EXPECT_EQ(none.check.section, rok_section::store);
    EXPECT_EQ(none.printed, "\nData Check Start\n");

    std::vector<std::string> lines = rok_lines(rok_triangle_model());
    std::vector<std::string> open_lines(lines.begin(), lines.begin() + 16 + 3 * 8 + 1 + 4);
    const pass_outcome open = run_passes(rok_join(open_lines));
    EXPECT_EQ(open.check.status, 255);
    EXPECT_STREQ(open.check.message, "線情報が多すぎます！！(max:10240)\n");
    EXPECT_EQ(open.check.section, rok_section::lines);
    EXPECT_EQ(open.check.line, open_lines.size());
    EXPECT_EQ(open.printed, "\nData Check Start\nROK Header Find\nPOINT data ok :2\n");

    const pass_outcome loaded = run_passes(rok_join(lines));
    EXPECT_EQ(loaded.check.status, 0);
    EXPECT_EQ(loaded.load.status, 0);
    EXPECT_EQ(loaded.load.message, nullptr);
    EXPECT_EQ(loaded.printed,
              "\nData Check Start\nROK Header Find\nPOINT data ok :2\nLINE  data ok :2\nFACE  data ok :1\n"
              "Data Read....done\n");
}

}  // namespace
