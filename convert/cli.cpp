// The converter's command line: two file names, whose endings choose the
// direction, the option -k, and the converter's long options. With
// --output-fd=N only the mesh is named, and its ROK model goes to the open
// descriptor N.
#include <fcntl.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/mesh.h"
#include "convert/report.h"
#include "host/utf8.h"
#include "manual/rokconv_help.h"

// The program's part of --help, made with the manual page from docs/man/rokconv.txt.
const char* const rokconv_usage = rokconv_help_text;

namespace {

int usage_error(const std::string& message) {
    convert_warning(message + " (see rokconv --help)");
    return CONVERT_USAGE;
}

bool is_mesh_name(const std::string& name) { return !mesh_name_ends_with(name, ".rok") && mesh_format_known(name); }

// The option's flag in options, or null when it is none of the converter's.
bool* long_option(const char* arg, convert_options* options) {
    if (std::strcmp(arg, "--formats") == 0) return &options->list_formats;
    if (std::strcmp(arg, "--mesh-view") == 0) return &options->mesh_view;
    if (std::strcmp(arg, "--no-shade") == 0) return &options->shade;
    if (std::strcmp(arg, "--no-aspect") == 0) return &options->aspect;
    if (std::strcmp(arg, "--no-sphere") == 0) return &options->sphere;
    if (std::strcmp(arg, "--no-simplify") == 0) return &options->simplify;
    return nullptr;
}

// The descriptor of --output-fd=N: a number from 3 up, or -2.
int output_descriptor(const char* text) {
    long n = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || n > INT_MAX / 10) return -2;
        n = n * 10 + (*c - '0');
    }
    return (*text == '\0' || n < 3 || n > INT_MAX) ? -2 : static_cast<int>(n);
}

// True when the descriptor is open for writing.
bool writable(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

int list_formats() {
    for (const std::string& ending : mesh_formats()) std::printf("%s\n", ending.c_str() + 1);
    return 0;
}

}  // namespace

void rokconv_take_options(int* argc, char** argv, convert_options* options) {
    int kept = 1;
    bool options_part = true;
    for (int i = 1; i < *argc; ++i) {
        if (!options_part) {
            options->files.push_back(argv[i]);
            continue;
        }
        if (std::strcmp(argv[i], "--") == 0) {
            // What follows is file names only, kept from the host too.
            options_part = false;
            continue;
        }
        bool* flag = long_option(argv[i], options);
        if (std::strncmp(argv[i], "--memory=", 9) == 0) {
            options->bad_memory = mesh_memory_option(argv[i] + 9, &options->memory_mib) ? nullptr : argv[i] + 9;
        } else if (std::strncmp(argv[i], "--output-fd=", 12) == 0) {
            options->output_fd = output_descriptor(argv[i] + 12);
        } else if (std::strncmp(argv[i], "--up=", 5) == 0) {
            options->bad_up = mesh_axis_from_text(argv[i] + 5, &options->up) ? nullptr : argv[i] + 5;
        } else if (flag != nullptr) {
            // The --no- options turn their flags off, the others theirs on.
            *flag = std::strncmp(argv[i], "--no-", 5) != 0;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argv[kept] = nullptr;
    *argc = kept;
}

int rokconv_main(int argc, char** argv, convert_options options) {
    if (options.bad_memory != nullptr) {
        return usage_error("--memory takes a whole number of MiB from " + std::to_string(MESH_MEMORY_LEAST_MIB) +
                           " to " + std::to_string(MESH_MEMORY_MOST_MIB) + ", not \"" +
                           host_shown_name(options.bad_memory) + "\"");
    }
    if (options.bad_up != nullptr) {
        return usage_error("--up takes +x, -x, +y, -y, +z or -z, not \"" + host_shown_name(options.bad_up) + "\"");
    }
    if (options.list_formats) return list_formats();
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() > 1 && arg[0] == '-') {
            if (arg != "-k") return usage_error("unknown option " + host_shown_name(arg));
            options.keep_scale = true;
        } else {
            names.push_back(arg);
        }
    }
    names.insert(names.end(), options.files.begin(), options.files.end());
    if (options.output_fd != -1) {
        if (options.output_fd < 0) return usage_error("--output-fd takes a descriptor number from 3 up");
        if (names.size() != 1 || !is_mesh_name(names[0])) {
            return usage_error("with --output-fd, names only the mesh to convert");
        }
        if (!writable(options.output_fd)) {
            return usage_error("descriptor " + std::to_string(options.output_fd) + " is not open for writing");
        }
        return mesh_to_rok(names[0].c_str(), nullptr, options);
    }
    if (names.size() != 2) return usage_error("needs an input file and an output file");
    const std::string& input = names[0];
    const std::string& output = names[1];
    if (mesh_name_ends_with(output, ".obj")) {
        if (is_mesh_name(input)) return usage_error("converts ROK files to OBJ, not " + host_shown_name(input));
        return rok_to_obj(input.c_str(), output.c_str(), options);
    }
    if (mesh_name_ends_with(output, ".rok")) {
        if (!is_mesh_name(input)) {
            return usage_error("reads meshes (rokconv --formats lists their endings), not " + host_shown_name(input));
        }
        return mesh_to_rok(input.c_str(), output.c_str(), options);
    }
    return usage_error("the output file must end in .obj or .rok, not " + host_shown_name(output));
}
