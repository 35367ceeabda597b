// The converter's command line: two file names, whose endings choose the
// direction, and the one option -k.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "manual/rokconv_help.h"
#include "platform/host.h"

// The program's part of --help, made with the manual page from docs/man/rokconv.txt.
const char* const rokconv_usage = rokconv_help_text;

void convert_warning(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", host_program_name(), message.c_str());
}

namespace {

int usage_error(const std::string& message) {
    convert_warning(message + " (see rokconv --help)");
    return CONVERT_USAGE;
}

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The name ends in the (lower-case) ending, in any case, after at least one
// other character.
bool ends_with(const std::string& name, const char* ending) {
    const size_t n = std::strlen(ending);
    if (name.size() <= n) return false;
    for (size_t k = 0; k < n; ++k) {
        if (lower_ascii(name[name.size() - n + k]) != ending[k]) return false;
    }
    return true;
}

bool is_mesh_name(const std::string& name) {
    return ends_with(name, ".obj") || ends_with(name, ".off") || ends_with(name, ".stl");
}

}  // namespace

int rokconv_main(int argc, char** argv) {
    bool keep_scale = false;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() > 1 && arg[0] == '-') {
            if (arg != "-k") return usage_error("unknown option " + arg);
            keep_scale = true;
        } else {
            names.push_back(arg);
        }
    }
    if (names.size() != 2) return usage_error("needs an input file and an output file");
    const std::string& input = names[0];
    const std::string& output = names[1];
    if (ends_with(output, ".obj")) {
        if (is_mesh_name(input)) return usage_error("converts ROK files to OBJ, not " + input);
        return rok_to_obj(input.c_str(), output.c_str());
    }
    if (ends_with(output, ".rok")) {
        if (!is_mesh_name(input)) return usage_error("reads meshes from .obj, .off and .stl files, not " + input);
        return mesh_to_rok(input.c_str(), output.c_str(), keep_scale);
    }
    return usage_error("the output file must end in .obj or .rok, not " + output);
}
