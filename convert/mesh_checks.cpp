// What mesh headers claim, checked against the file's size before the mesh
// library sees the file: a header that promises more points or faces than
// the bytes after it can hold is refused, so that no reader takes memory
// for them. OFF files give their point and face counts on their first line;
// PLY files give a count for each element, and the properties say how few
// bytes one element can take (a claim a little over the size is let pass:
// such files are read as far as they go); a binary STL file gives its triangle count,
// and every triangle takes exactly 50 bytes after the 84 of the header.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include "convert/mesh.h"
#include "host/utf8.h"

namespace {

bool whole_number(const std::string& token, double* value) {
    if (token.empty() || token.size() > 20) return false;
    for (char c : token) {
        if (c < '0' || c > '9') return false;
    }
    *value = std::stod(token);
    return true;
}

// Files cut short by a little are still read as far as they go, so a claim
// is refused only when it is well past the size: a header that claims far
// more is what would make a reader take memory for nothing.
bool beyond(double need, size_t bytes) { return need > static_cast<double>(bytes) * 1.125 + 1024; }

std::string too_many(const std::string& claim, size_t file_size) {
    return "its header claims " + claim + ", more than its " + std::to_string(file_size) + " bytes can hold";
}

// The words of the text, with # comments left out.
std::vector<std::string> off_words(const std::string& head, size_t most) {
    std::vector<std::string> words;
    std::istringstream lines(head);
    std::string line;
    while (words.size() < most && std::getline(lines, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        std::string w;
        while (words.size() < most && in >> w) words.push_back(w);
    }
    return words;
}

// A point takes at least "0 0 0" and a line end, a face at least "0" and one.
bool check_off(const std::string& head, size_t file_size, std::string* error) {
    std::vector<std::string> w = off_words(head, 5);
    size_t first = 0;
    if (!w.empty() && w[0].find("OFF") != std::string::npos) first = 1;
    if (first == 1 && w[0].size() > 3 && w[0][0] == 'n') first = 2;  // nOFF: the dimension follows
    double points = 0, faces = 0;
    if (w.size() < first + 2 || !whole_number(w[first], &points) || !whole_number(w[first + 1], &faces)) {
        *error = "its OFF header gives no point and face counts";
        return false;
    }
    if (beyond(points * 6 + faces * 2, file_size)) {
        *error = too_many(w[first] + (points == 1 ? " point and " : " points and ") + w[first + 1] +
                              (faces == 1 ? " face" : " faces"),
                          file_size);
        return false;
    }
    return true;
}

int ply_type_bytes(const std::string& type) {
    static const struct {
        const char* name;
        int bytes;
    } types[] = {{"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},  {"short", 2}, {"ushort", 2},
                 {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},   {"int32", 4}, {"uint32", 4},
                 {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    for (const auto& t : types) {
        if (type == t.name) return t.bytes;
    }
    return 1;
}

struct ply_element {
    std::string name, count_text;
    double count = 0;
    double least_bytes = 0;  // of one element
};

bool check_ply(const std::string& head, size_t file_size, std::string* error) {
    const size_t end = head.find("end_header");
    if (end == std::string::npos) {
        *error =
            "its PLY header has no end_header line in its first " + std::to_string(MESH_HEAD_BYTES / 1024) + " KiB";
        return false;
    }
    std::istringstream lines(head.substr(0, end));
    std::string line;
    bool ascii = true;
    std::vector<ply_element> elements;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "format") {
            std::string kind;
            in >> kind;
            ascii = kind == "ascii";
        } else if (word == "element") {
            ply_element e;
            in >> e.name >> e.count_text;
            if (!whole_number(e.count_text, &e.count)) {
                *error = "its PLY header gives no count for the element " + host_shown_name(e.name);
                return false;
            }
            elements.push_back(e);
        } else if (word == "property" && !elements.empty()) {
            std::string type;
            in >> type;
            if (type == "list") in >> type;  // the type of the count, which comes first
            elements.back().least_bytes += ascii ? 2 : ply_type_bytes(type);
        }
    }
    double need = 0;
    std::string claim;
    for (const ply_element& e : elements) {
        need += e.count * std::max(e.least_bytes, ascii ? 1.0 : 0.0);
        claim += (claim.empty() ? "" : ", ") + std::string("\"element ") + host_shown_name(e.name) + " " +
                 e.count_text + "\"";
    }
    if (beyond(need, file_size - std::min(file_size, end))) {
        *error = too_many(claim, file_size);
        return false;
    }
    return true;
}

bool starts_with_solid(const std::string& head) {
    size_t k = 0;
    while (k < head.size() && (head[k] == ' ' || head[k] == '\t' || head[k] == '\r' || head[k] == '\n')) k++;
    return head.compare(k, 5, "solid") == 0;
}

// An STL file that does not start with "solid" is binary; one that does and
// whose size fits its triangle count is binary as well (some writers put
// "solid" in the binary header).
bool check_stl(const std::string& head, size_t file_size, std::string* error) {
    uint32_t count = 0;
    if (head.size() >= 84) {
        for (int k = 0; k < 4; ++k) count |= static_cast<uint32_t>(static_cast<uint8_t>(head[80 + k])) << (8 * k);
    }
    const double need = 84.0 + 50.0 * count;
    const bool binary_fits = head.size() >= 84 && need == static_cast<double>(file_size);
    if (starts_with_solid(head) || binary_fits) return true;
    if (head.size() < 84) {
        *error = "it is neither a text STL file nor long enough for a binary one";
        return false;
    }
    *error = "its binary STL header claims " + std::to_string(count) + " triangles, which take " +
             std::to_string(static_cast<uint64_t>(need)) + " bytes, but the file has " + std::to_string(file_size);
    return false;
}

}  // namespace

bool mesh_header_check(const std::string& path, const std::string& head, size_t file_size, std::string* error) {
    if (mesh_name_ends_with(path, ".off")) return check_off(head, file_size, error);
    if (mesh_name_ends_with(path, ".ply")) return check_ply(head, file_size, error);
    if (mesh_name_ends_with(path, ".stl")) return check_stl(head, file_size, error);
    return true;
}
