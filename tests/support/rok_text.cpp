// ROK text for tests.
#include "tests/support/rok_text.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

rok_test_model rok_triangle_model() {
    rok_test_model m;
    m.points = {{{"0.0", "0.0", "0.0"}}, {{"1.5", "0.0", "0.0"}}, {{"0.0", "-0.3", "0.3"}}};
    m.lines = {{{1, 2}}, {{2, 3}}, {{3, 1}}};
    m.faces = {{3, 2, {1, 2, 3}}};
    m.palette.push_back({{0, 0, 0, 0, 0, 0}});
    m.palette.push_back({{255, 255, 255, 0, 0, 0}});
    // Entries 2 to 12 bring the palette to 13, the count rok_lines writes.
    for (int k = 2; k < 13; ++k) m.palette.push_back({{128, 128, 128, 1, 2, 3}});
    return m;
}

// Copies the records out unchecked, so a test can also describe a broken model. Points are
// numbered by position; lines get no number, so their order in model.lines is what a face's
// line_numbers refer to.
std::vector<std::string> rok_lines(const rok_test_model& model) {
    std::vector<std::string> out = {"ROKU4"};
    for (int k = 0; k < 14; ++k) out.push_back(k == 0 ? "test model" : "0");
    out.push_back("POINT");
    for (size_t i = 0; i < model.points.size(); ++i) {
        out.push_back(std::to_string(i + 1));
        for (int k = 0; k < 4; ++k) out.push_back("0");
        for (const std::string& c : model.points[i]) out.push_back(c);
    }
    out.push_back("LINE0");
    for (const auto& l : model.lines) {
        out.push_back(std::to_string(l[0]));
        out.push_back(std::to_string(l[1]));
        out.push_back("0");
        out.push_back("0");
    }
    out.push_back("FACE0");
    for (const rok_test_face& f : model.faces) {
        // The corner count is written as given, not taken from line_numbers, so the two can
        // disagree.
        out.push_back(std::to_string(f.corners));
        out.push_back(std::to_string(f.palette));
        out.push_back("0");
        for (int n : f.line_numbers) out.push_back(std::to_string(n));
    }
    out.push_back("END00");
    if (!model.has_palette) return out;
    out.push_back("PALC0");
    // A fixed count: a palette of another size still gets 13 here.
    out.push_back("   13");
    for (const auto& e : model.palette) {
        out.push_back("    0");
        for (int c : e) out.push_back(std::to_string(c));
    }
    return out;
}

std::string rok_join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r";
    return text;
}

// One scratch folder per test process, removed when the process that made
// it ends (not when a forked child of it ends).
struct scratch_folder_owner {
    std::filesystem::path path;
    pid_t owner = 0;
    // An owner of 0 matches no process, so a folder that was never set up removes nothing. The
    // error code keeps a failed removal from throwing out of the destructor.
    ~scratch_folder_owner() {
        std::error_code ignored;
        if (owner == getpid()) std::filesystem::remove_all(path, ignored);
    }
};

// The first call creates the folder; later calls, also in a forked child, return the same path.
static std::filesystem::path scratch_folder() {
    static scratch_folder_owner folder;
    if (folder.path.empty()) {
        folder.owner = getpid();
        folder.path = std::filesystem::temp_directory_path() / ("moxel-rok-" + std::to_string(folder.owner));
        std::filesystem::create_directories(folder.path);
    }
    return folder.path;
}

std::string rok_write_temp(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = scratch_folder() / name;
    // Binary mode keeps the carriage returns as they are; a name used again replaces the earlier
    // contents.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

std::string rok_temp_path(const std::string& name) {
    // Gets the folder by writing an empty convert-scratch file, so each call empties a file of
    // that name.
    return (std::filesystem::path(rok_write_temp("convert-scratch", "")).parent_path() / name).string();
}

std::string read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes;
}
