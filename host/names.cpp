// Names of files as program arguments.
#include "host/names.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name that the program cannot take for an option.
std::string unlike_an_option(std::string name) {
    if (name.empty() || name[0] == '-' || name[0] == '/') name.insert(0, "./");
    return name;
}

// "../" as many times as the current folder lies below the root, by its
// parents (empty for the root itself); false when a parent cannot be looked
// at.
bool up_to_root(std::string* up) {
    struct stat root, here;
    if (stat("/", &root) != 0) return false;
    up->clear();
    for (int depth = 0; depth < 4096; depth++) {
        if (stat(up->empty() ? "." : up->c_str(), &here) != 0) return false;
        if (here.st_dev == root.st_dev && here.st_ino == root.st_ino) return true;
        *up += "../";
    }
    return false;
}

}  // namespace

std::string host_argument_name(const char* path) {
    const std::filesystem::path given = path;
    if (!given.is_absolute()) return unlike_an_option(path);
    std::string best;
    if (char* here = getcwd(nullptr, 0); here != nullptr) {
        best = given.lexically_relative(here).string();
        std::free(here);
    }
    std::string up;
    if (best.empty() && up_to_root(&up)) {
        size_t first = 0;
        while (path[first] == '/') first++;
        best = up + (path + first);
        if (best.empty()) best = ".";
    }
    // No way up from here: the name as given, which --open refuses.
    if (best.empty()) return path;
    return unlike_an_option(best);
}

std::string host_folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

std::string find_program_folder() {
    std::error_code failure;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure || !program.is_absolute()) {
        program.clear();
        const auto* started_as = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
        char* whole = started_as != nullptr ? realpath(started_as, nullptr) : nullptr;
        if (whole != nullptr) program = whole;
        std::free(whole);
    }
    return program.parent_path().string();
}

// Ahead of every other start-up code, whatever folder the program goes to
// later.
[[gnu::constructor(101)]] void find_program_folder_at_start() { host_program_folder(); }

}  // namespace

const std::string& host_program_folder() {
    static const std::string folder = find_program_folder();
    return folder;
}

bool host_names_existing(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}
