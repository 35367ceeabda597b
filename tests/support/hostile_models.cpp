// Hostile model files and the ends the viewer must reach on them.
#include "tests/support/hostile_models.h"

#include <algorithm>
#include <cstdint>

namespace rok_says {
// Builds damaged or extreme model files in memory and pairs each with the status and output a run
// on it must give. The helpers at the top put the loader's messages together in the order they are
// printed, so an expected output shows how far loading got. Each builder then changes the lines or
// bytes of a model, or makes noise, and wraps the result with exact when the end is known and with
// loose when it is not; hostile_end_allowed states which ends a loose file may have. Offsets rest
// on one layout: sixteen lines up to and including POINT, then eight per point.
const char* const check_start = "\nData Check Start\n";
const char* const header_found = "ROK Header Find\n";
const char* const no_points = "メモリが足りません.p\n";
const char* const too_many_points = "点情報が多すぎます！！(max:10240)\n";
const char* const too_many_lines = "線情報が多すぎます！！(max:10240)\n";
const char* const too_many_faces = "面情報が多すぎます！！(max:10240)\n";

std::string points_ok(int points) { return "POINT data ok :" + std::to_string(points - 1) + "\n"; }

std::string lines_ok(int points, int line_records) {
    return points_ok(points) + "LINE  data ok :" + std::to_string(line_records - 1) + "\n";
}

// The point and line messages carry the count less one but the face message the full count:
// loaded(4, 5, 2) prints 3, 4 and 2.
std::string loaded(int points, int line_records, int face_records) {
    return std::string(check_start) + header_found + lines_ok(points, line_records) +
           "FACE  data ok :" + std::to_string(face_records) + "\nData Read....done\n";
}
}  // namespace rok_says

namespace {

using namespace rok_says;

// The size test has to come first: the subtraction is unsigned, so for a text shorter than the
// tail it would wrap to a huge offset and compare would throw.
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

hostile_file exact(const std::string& name, const std::string& bytes, int status, const std::string& out) {
    return {name, bytes, true, status, out};
}

// The status and output carry no expectation here, so a caller must test the exact flag before
// comparing them.
hostile_file loose(const std::string& name, const std::string& bytes) { return {name, bytes, false, 0, ""}; }

// What a file that stops inside the point section, the line section or the
// face section prints (the failure rows of the loader), and the full load.
std::string ends_in_points() { return std::string(check_start) + header_found + no_points; }
// A file that runs out among the line records ends with the same message as one that holds too
// many, so this serves both the truncated files and hostile_limit_files.
std::string ends_in_lines(int points) {
    return std::string(check_start) + header_found + points_ok(points) + too_many_lines;
}
// The face message shows 10241 however few faces the file holds; a cut inside the first face gives
// the same text as 10241 real records.
std::string ends_in_faces(int points, int line_records) {
    return std::string(check_start) + header_found + lines_ok(points, line_records) +
           "FACE  data ok :10241\nData Read..." + too_many_faces;
}

std::string text_of(const rok_test_model& model) { return rok_join(rok_lines(model)); }

// A fixed xorshift sequence, so that every run sees the same noise.
struct noise {
    // Must start at a value other than 0, because shifts and exclusive-ors of 0 give 0 again and
    // the sequence would never leave it.
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    std::string bytes(size_t n, const std::string& alphabet = "") {
        std::string out(n, '\0');
        // Each byte takes one number from the sequence, so adding a call or changing n alters what
        // all later calls on the same object return.
        for (char& c : out) {
            const uint32_t r = next();
            // An empty alphabet allows all 256 byte values. Otherwise the remainder picks a
            // character, and one that is listed several times comes up more often.
            c = alphabet.empty() ? static_cast<char>(r & 0xFF) : alphabet[r % alphabet.size()];
        }
        return out;
    }
};

// Index of the first line equal to keyword at or after from.
size_t line_index_of(const std::vector<std::string>& lines, const std::string& keyword, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i] == keyword) return i;
    }
    // The size stands for "not found". Callers use the result as an index without a test, so their
    // lines must contain the keyword.
    return lines.size();
}

// The line buffer as the reader leaves it once the bytes have run out: the
// last whole line, with the bytes after the last carriage return written
// over its start (the reader stores every byte before it knows whether the
// line will end).
std::string buffer_at_end(const std::string& bytes) {
    // Room for 131 characters and a closing 0. Starting with zeros makes a file without bytes give
    // an empty string.
    char buffer[132] = {};
    size_t pos = 0;
    for (char c : bytes) {
        if (c == '\r') {
            buffer[pos] = '\0';
            // Only the position goes back; the old characters stay. After "12345", a carriage
            // return and "AB", the buffer reads "AB345".
            pos = 0;
        } else if (pos < 131) {
            // Bytes past the 131st are dropped and pos stays at 131, so the closing 0 still falls
            // inside the buffer.
            buffer[pos++] = c;
        }
    }
    return std::string(buffer);
}

// Three points and the point (0, 1, -0.5); lines 1-2, 2-3, 3-1, 3-4, 4-1; a
// triangle on lines 1, 2, 3 and a quadrilateral on lines 1, 2, 4, 5.
rok_test_model base_model() {
    rok_test_model m = rok_triangle_model();
    m.points = {{{"0.0", "0.0", "0.0"}}, {{"1.0", "0.0", "0.5"}}, {{"1.0", "1.0", "0.5"}}, {{"0.0", "1.0", "-0.5"}}};
    m.lines = {{{1, 2}}, {{2, 3}}, {{3, 1}}, {{3, 4}}, {{4, 1}}};
    m.faces = {{3, 1, {1, 2, 3}}, {4, 2, {1, 2, 4, 5}}};
    return m;
}

// The counts repeat those of base_model: four points, five lines, two faces. Change both together.
std::string base_loaded() { return loaded(4, 5, 2); }

}  // namespace

// The opening message is required in every case. Status 0 then needs the completed load and 255
// one of the four fatal messages; any other status is refused, such as the -1 that run_in_child
// reports for a child killed by a signal.
bool hostile_end_allowed(int status, const std::string& out) {
    if (out.compare(0, std::string(check_start).size(), check_start) != 0) return false;
    if (status == 0) return ends_with(out, "....done\n");
    if (status != 255) return false;
    for (const char* tail : {no_points, too_many_points, too_many_lines, too_many_faces}) {
        if (ends_with(out, tail)) return true;
    }
    return false;
}

rok_test_model hostile_base_model() { return base_model(); }

std::vector<hostile_file> hostile_failure_classes() {
    const rok_test_model model = base_model();
    const std::vector<std::string> lines = rok_lines(model);
    const std::string text = rok_join(lines);
    const size_t line0 = line_index_of(lines, "LINE0"), face0 = line_index_of(lines, "FACE0");
    const size_t end00 = line_index_of(lines, "END00");
    std::vector<hostile_file> files;
    // Works on a copy, so the changes do not add up and each file differs from the base model in
    // one line only.
    auto with = [&](size_t at, const std::string& replacement) {
        std::vector<std::string> changed = lines;
        changed[at] = replacement;
        return rok_join(changed);
    };
    auto first = [&](size_t count) {
        return rok_join(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(count)));
    };
    // The header message is missing here, which tells a file without a header from one that fails
    // in its point section.
    const std::string no_model = std::string(check_start) + no_points;

    files.push_back(exact("empty", "", 255, no_model));
    files.push_back(exact("no_header", "hello\rworld\r", 255, no_model));
    files.push_back(exact("only_carriage_returns", std::string(5000, '\r'), 255, no_model));
    // Only a carriage return ends a line, so these bytes form one unfinished line and no header.
    files.push_back(exact("line_feeds_only", "ROKU4\nPOINT\n1\n", 255, no_model));
    files.push_back(exact("zero_bytes_only", std::string(4096, '\0'), 255, no_model));
    files.push_back(exact("header_only", "ROKU4\r", 255, ends_in_points()));
    // A trailing blank spoils the header, while the next file shows that its case does not matter.
    files.push_back(exact("header_with_blank", with(0, "ROKU4 "), 255, no_model));
    files.push_back(exact("header_lower_case", with(0, "roku4"), 0, base_loaded()));
    std::vector<std::string> late = lines;
    // Moves POINT from index 15 to 16. The loader wants it exactly fifteen lines after the header
    // and does not search for it.
    late.insert(late.begin() + 15, "0");
    files.push_back(exact("point_keyword_one_line_late", rok_join(late), 255, ends_in_points()));
    files.push_back(exact("point_number_zero", with(16, "0"), 255, ends_in_points()));
    // Index 24 is the number of the second point, which has to be 2 because point numbers must run
    // 1, 2, 3 and so on.
    files.push_back(exact("point_out_of_sequence", with(16 + 8, "3"), 255, ends_in_points()));
    // Keeps 27 lines: the sixteen up to POINT, the whole first point and three of the second
    // point's eight.
    files.push_back(exact("ends_inside_points", first(16 + 8 + 3), 255, ends_in_points()));
    // A line record takes four lines, so the file stops halfway through the second record.
    files.push_back(exact("ends_inside_lines", first(line0 + 1 + 6), 255, ends_in_lines(4)));
    // Without FACE0 the line section never finishes. It runs on to the end of the file and gives
    // the line message, not a face message.
    files.push_back(exact("face_keyword_misspelt", with(face0, "FACE1"), 255, ends_in_lines(4)));
    files.push_back(exact("ends_inside_faces", first(face0 + 1 + 7), 255, ends_in_faces(4, 5)));
    files.push_back(exact("end_keyword_misspelt", with(end00, "END01"), 255, ends_in_faces(4, 5)));
    files.push_back(exact("ends_after_end_keyword", first(end00 + 1), 0, base_loaded()));
    files.push_back(exact(
        "carriage_return_line_feed",
        [&] {
            std::string crlf;
            // The line feed becomes the first byte of the following line. ROKU4 comes before any
            // line feed and still matches, but the point keyword no longer equals POINT.
            for (const std::string& l : lines) crlf += l + "\r\n";
            return crlf;
        }(),
        255, ends_in_points()));

    // Palette faults end the palette; the model still loads.
    files.push_back(exact("palette_keyword_missing", with(end00 + 1, "PALC1"), 0, base_loaded()));
    files.push_back(exact("palette_count_without_blanks", with(end00 + 2, "13"), 0, base_loaded()));
    files.push_back(exact("palette_entry_without_blanks", with(end00 + 3, "0"), 0, base_loaded()));
    files.push_back(
        exact("palette_of_fourteen_and_more",
              text + rok_join({"    0", "1", "2", "3", "4", "5", "6", "    0", "7", "8", "9", "1", "2", "3"}), 0,
              base_loaded()));

    // Headers that lead nowhere before the real one; a second model after it.
    // The false header's 15 lines end before the real header.
    std::vector<std::string> false_header(16, "not a model");
    false_header[0] = "ROKU4";
    files.push_back(
        exact("false_header_first", rok_join(false_header) + text, 0,
              std::string(check_start) + header_found + loaded(4, 5, 2).substr(std::string(check_start).size())));
    rok_test_model bigger = model;
    // If the second model were read, its fifth point would turn the 3 in the point message into a
    // 4.
    bigger.points.push_back({{"2.0", "2.0", "2.0"}});
    files.push_back(exact("second_model_after_the_first", text + text_of(bigger), 0, base_loaded()));
    files.push_back(exact("bytes_after_the_last_line", text + std::string(1000, 'x'), 0, base_loaded()));
    return files;
}

std::vector<hostile_file> hostile_number_files() {
    const std::vector<std::vector<std::string>> coordinate_sets = {
        {"1e308", "-1e308", "1e-320"},
        {"inf", "-inf", "nan"},
        {"NAN(0x7ff)", "-nan", "infinity"},
        {"4194304", "-4194304", "4194303.998"},
        {"-4194304.002", "4194304.002", "-4194303.999"},
        {"99999999999999999999999999", "-1e400", "0x1p40"},
        {"1e-999", "-0", "  -0.0000001"},
        {"2147483648", "-2147483649", "1.7976931348623157e308"},
        {"abc", "", "--1"},
        {"1e", ".", "-."},
    };
    std::vector<hostile_file> files;
    for (size_t s = 0; s < coordinate_sets.size(); ++s) {
        rok_test_model m = base_model();
        const auto& set = coordinate_sets[s];
        for (size_t p = 0; p < m.points.size(); ++p) {
            // Shifting the start by p puts each of the three strings into x, y and z in turn:
            // point 0 gets 0, 1, 2, point 1 gets 1, 2, 0 and point 2 gets 2, 0, 1.
            for (size_t k = 0; k < 3; ++k) m.points[p][k] = set[(p + k) % set.size()];
        }
        // The loader prints only record counts, so the expected output is the same whatever the
        // coordinates say.
        files.push_back(exact("coordinates_" + std::to_string(s), text_of(m), 0, base_loaded()));
    }
    // Point numbers keep only their low 16 bits, with junk after the digits.
    std::vector<std::string> lines = rok_lines(base_model());
    // These read as 1, 2, 3 and 4, the sequence the loader needs: 65537 - 65536 = 1, and 131076 -
    // 2 * 65536 = 4.
    const std::vector<std::string> numbers = {"65537", "  +2xyz", "3.9", "131076"};
    for (size_t p = 0; p < numbers.size(); ++p) lines[16 + 8 * p] = numbers[p];
    files.push_back(exact("point_numbers_that_wrap", rok_join(lines), 0, base_loaded()));
    // Colour components and corner counts far out of range.
    rok_test_model colours = base_model();
    colours.palette[0] = {{65535, -1, 99999, -99999, 1, 2}};
    colours.palette[1] = {{-32768, 32767, 65536, 0, 0, 0}};
    files.push_back(exact("palette_components_out_of_range", text_of(colours), 0, base_loaded()));
    return files;
}

std::vector<hostile_file> hostile_index_files() {
    std::vector<hostile_file> files;
    // Lines 6 onwards point at missing points; faces 3 onwards name missing
    // lines, bad lines or palette entries outside the table.
    rok_test_model m = base_model();
    for (const auto& ends : std::vector<std::array<int, 2>>{
             {0, 1}, {-1, 2}, {65535, 3}, {65536, 1}, {5, 1}, {1, 32767}, {32768, 2}, {2, 2}})
        m.lines.push_back(ends);
    // Taken once the eight extra lines are in, giving 13, so that lines_total + 1 below is the
    // first number past the end.
    const int lines_total = static_cast<int>(m.lines.size());
    m.faces.push_back({3, 0, {0, 1, 2}});
    m.faces.push_back({3, 1, {-1, 65535, 1}});
    m.faces.push_back({3, 2, {1, 2, lines_total + 1}});
    m.faces.push_back({3, 3, {32768, 1, 2}});
    m.faces.push_back({3, 4, {6, 7, 8}});      // lines with missing points
    m.faces.push_back({4, 5, {1, 2, 4, 0}});   // fourth line 0: a triangle
    m.faces.push_back({4, 6, {1, 2, 4, -1}});  // fourth line -1: slot 3 is -2
    m.faces.push_back({4, 7, {1, 2, 4, 65535}});
    m.faces.push_back({4, 8, {13, 13, 13, 13}});  // the line from point 2 to itself
    m.faces.push_back({3, 9, {13, 1, 2}});
    for (int palette : {-1, 31, 32, 65535, 14, -32768, 32767}) m.faces.push_back({3, palette, {1, 2, 3}});
    // Any count but 4 is a triangle record; 65540 keeps its low 16 bits, 4.
    for (int corners : {0, 5, -4}) m.faces.push_back({corners, 1, {1, 2, 3}});
    m.faces.push_back({65540, 1, {1, 2, 4, 5}});
    // Has to follow the last push_back: two base faces and 21 added ones make 23.
    const int faces_total = static_cast<int>(m.faces.size());
    std::vector<std::string> lines = rok_lines(m);
    // Records are counted without a look at the numbers inside them, so the load is complete
    // despite the bad indices.
    files.push_back(exact("indices_out_of_range", rok_join(lines), 0, loaded(4, lines_total, faces_total)));

    // Every line and face names point 1 or line 1 only; many faces share them.
    rok_test_model shared = base_model();
    for (int k = 0; k < 100; ++k) {
        shared.faces.push_back({3, k % 40, {1, 1, 1}});
        shared.faces.push_back({4, k % 40, {1, 1, 1, 1}});
    }
    // Two base faces and 100 pairs make 202.
    files.push_back(exact("faces_of_one_line", text_of(shared), 0, loaded(4, 5, 202)));
    return files;
}

std::vector<hostile_file> hostile_long_line_files() {
    const std::vector<std::string> lines = rok_lines(base_model());
    const size_t face0 = line_index_of(lines, "FACE0");
    auto with = [&](size_t at, const std::string& replacement) {
        std::vector<std::string> changed = lines;
        changed[at] = replacement;
        return rok_join(changed);
    };
    std::vector<hostile_file> files;
    // Offsets 5, 6 and 7 within a point's eight lines are x, y and z; this is the x of the first
    // point.
    files.push_back(exact("long_coordinate", with(16 + 5, std::string(100000, '9')), 0, base_loaded()));
    // A sign and 130 digits fill the 131 characters of the line buffer exactly; the next file is
    // one byte longer.
    files.push_back(exact("coordinate_of_131_bytes", with(16 + 6, "-" + std::string(130, '1')), 0, base_loaded()));
    files.push_back(exact("coordinate_of_132_bytes", with(16 + 7, "0." + std::string(130, '1')), 0, base_loaded()));
    // Only the first 131 bytes are kept, a 1 and 130 blanks, so the junk is lost and the number
    // still reads as 1.
    files.push_back(exact("long_point_number", with(16, "1" + std::string(5000, ' ') + "junk"), 0, base_loaded()));
    files.push_back(exact("long_header_line", with(1, std::string(1 << 20, 'h')), 0, base_loaded()));
    // The 131 bytes that are kept include padding, so the line does not equal the keyword.
    files.push_back(exact("point_keyword_padded", with(15, "POINT" + std::string(200, ' ')), 255, ends_in_points()));
    files.push_back(exact("face_keyword_padded", with(face0, "FACE0" + std::string(1000, 'x')), 255, ends_in_lines(4)));
    files.push_back(exact("long_tail_without_end", rok_join(lines) + std::string(1 << 20, '7'), 0, base_loaded()));
    return files;
}

namespace {

// A model of the given numbers of records: points along a diagonal, lines
// between neighbouring points, triangles on the first three lines.
std::string big_model(int points, int line_records, int face_records) {
    std::vector<std::string> out = {"ROKU4"};
    for (int k = 0; k < 14; ++k) out.push_back("0");
    out.push_back("POINT");
    for (int i = 0; i < points; ++i) {
        out.push_back(std::to_string(i + 1));
        for (int k = 0; k < 4; ++k) out.push_back("0");
        // Values repeat, so any number of points stays within -1 and 1. For i = 250, x and z are
        // 50 / 100 - 1 = -0.5 and y is 1 - 56 / 50 = -0.12.
        const std::string c = std::to_string((i % 200) / 100.0 - 1.0);
        out.insert(out.end(), {c, std::to_string(1.0 - (i % 97) / 50.0), c});
    }
    out.push_back("LINE0");
    for (int i = 0; i < line_records; ++i) {
        // The remainder closes the chain: with three points the third line joins points 3 and 1.
        out.insert(out.end(), {std::to_string(i % points + 1), std::to_string((i + 1) % points + 1), "0", "0"});
    }
    out.push_back("FACE0");
    for (int i = 0; i < face_records; ++i) {
        const int l = i % line_records;
        out.insert(out.end(), {"3", std::to_string(i % 14), "0", std::to_string(l + 1),
                               std::to_string((l + 1) % line_records + 1), std::to_string((l + 2) % line_records + 1)});
    }
    // No palette follows, which the loader accepts, as ends_after_end_keyword shows.
    out.push_back("END00");
    return rok_join(out);
}

}  // namespace

std::vector<hostile_file> hostile_limit_files() {
    const int max = 10240;
    std::vector<hostile_file> files;
    files.push_back(exact("points_10240", big_model(max, 3, 1), 0, loaded(max, 3, 1)));
    // The limit is hit before the point section is finished, so no point count appears in the
    // output.
    files.push_back(exact("points_10241", big_model(max + 1, 3, 1), 255,
                          std::string(check_start) + header_found + too_many_points));
    files.push_back(exact("lines_10240", big_model(3, max, 1), 0, loaded(3, max, 1)));
    files.push_back(exact("lines_10241", big_model(3, max + 1, 1), 255,
                          std::string(check_start) + header_found + points_ok(3) + too_many_lines));
    files.push_back(exact("faces_10240", big_model(3, 3, max), 0, loaded(3, 3, max)));
    files.push_back(exact("faces_10241", big_model(3, 3, max + 1), 255, ends_in_faces(3, 3)));
    return files;
}

std::vector<hostile_file> hostile_noise_files() {
    noise n{0x9E3779B9u};
    const std::string text = text_of(base_model());
    // The 0 byte is added separately because a 0 inside the literal would end the string. Three of
    // the 33 characters are carriage returns, which keeps the lines short.
    const std::string alphabet = std::string("ROKU4PINTLE0FAC\r\r\r 0123456789-.e") + '\0';
    std::vector<hostile_file> files;
    for (int k = 0; k < 4; ++k) files.push_back(loose("noise_" + std::to_string(k), n.bytes(512u << k)));
    for (int k = 0; k < 4; ++k)
        files.push_back(loose("noise_of_rok_bytes_" + std::to_string(k), n.bytes(1024u << k, alphabet)));
    for (int k = 0; k < 8; ++k) {
        std::string changed = text;
        // Writes 1, 4, 7 and so on up to 22 bytes. Each write replaces a whole byte, and two may
        // hit the same place.
        for (int flips = 0; flips < 1 + k * 3; ++flips)
            changed[n.next() % changed.size()] = static_cast<char>(n.next());
        files.push_back(loose("model_with_flipped_bytes_" + std::to_string(k), changed));
    }
    for (int k = 0; k < 4; ++k) {
        std::string changed = text;
        changed.insert(n.next() % changed.size(), n.bytes(64u << k, alphabet));
        files.push_back(loose("model_with_noise_inside_" + std::to_string(k), changed));
    }
    return files;
}

std::vector<hostile_file> hostile_cuts(const rok_test_model& model, size_t step) {
    const std::vector<std::string> lines = rok_lines(model);
    const std::string text = rok_join(lines);
    const size_t line0 = line_index_of(lines, "LINE0", 16), face0 = line_index_of(lines, "FACE0", line0);
    const size_t end00 = line_index_of(lines, "END00", face0);
    const int points = static_cast<int>(model.points.size()), line_records = static_cast<int>(model.lines.size());
    const int face_records = static_cast<int>(model.faces.size());
    std::vector<hostile_file> files;
    // The step is clipped so that the full file is included, then cut goes one past the size to
    // end the loop: size 10 and step 4 give 0, 4, 8, 10. A step of 0 would never end.
    for (size_t cut = 0; cut <= text.size(); cut = cut == text.size() ? cut + 1 : std::min(cut + step, text.size())) {
        const std::string bytes = text.substr(0, cut);
        size_t whole = 0;  // lines whose carriage return is in the file
        for (char c : bytes) whole += c == '\r';
        // A keyword line cut short can still read as that keyword: its bytes
        // land over the line before it, whose tail may supply the rest.
        for (size_t keyword_line : {line0, face0, end00}) {
            // Equality of the two counts means that the unfinished line is the keyword line
            // itself. Counting it as whole moves the cut into the next section.
            if (whole == keyword_line && buffer_at_end(bytes) == lines[keyword_line]) whole++;
        }
        const std::string name = "cut_" + std::to_string(cut);
        // The header gets no such allowance: until its carriage return is there, it does not count
        // as found.
        if (whole == 0) {
            files.push_back(exact(name, bytes, 255, std::string(check_start) + no_points));
        } else if (whole <= line0) {
            files.push_back(exact(name, bytes, 255, ends_in_points()));
        } else if (whole <= face0) {
            files.push_back(exact(name, bytes, 255, ends_in_lines(points)));
        } else if (whole <= end00) {
            files.push_back(exact(name, bytes, 255, ends_in_faces(points, line_records)));
        } else {
            files.push_back(exact(name, bytes, 0, loaded(points, line_records, face_records)));
        }
    }
    return files;
}

std::vector<hostile_file> hostile_zero_blocks(const rok_test_model& model, size_t step) {
    const std::vector<std::string> lines = rok_lines(model);
    const std::string text = rok_join(lines);
    const std::string out = loaded(static_cast<int>(model.points.size()), static_cast<int>(model.lines.size()),
                                   static_cast<int>(model.faces.size()));
    noise n{12345u};
    // The block's own bytes look like the file: keywords, carriage returns, 0s.
    auto block = [&] { return std::string(1, '\0') + n.bytes(127, std::string("ROKU4\rPOINT\r0\r") + '\0'); };
    std::vector<hostile_file> files;
    std::string every_line;
    for (const std::string& l : lines) every_line += block() + l + "\r";
    files.push_back(exact("zero_block_before_every_line", every_line, 0, out));
    // Exactly 128 zeros: one more would be taken as the first byte of the header line.
    files.push_back(exact("zero_block_of_zeros_first", std::string(128, '\0') + text, 0, out));
    // The byte right after a block is taken as it is, even a 0: a second
    // block straight after the first is read as line bytes.
    std::string doubled;
    for (const std::string& l : lines) doubled += block() + block() + l + "\r";
    files.push_back(loose("two_zero_blocks_before_every_line", doubled));
    // Starts at 1 because a block at 0 stands before a line, which the exact files above cover.
    // The step must be at least 1.
    for (size_t at = 1; at < text.size(); at += step) {
        files.push_back(loose("zero_block_at_" + std::to_string(at), text.substr(0, at) + block() + text.substr(at)));
    }
    // The last line is already complete, so a block that runs out after 60 bytes takes nothing
    // from the model.
    files.push_back(exact("zero_block_cut_short_at_end", text + block().substr(0, 60), 0, out));
    files.push_back(exact("zero_byte_alone_at_end", text + std::string(1, '\0'), 0, out));
    return files;
}
