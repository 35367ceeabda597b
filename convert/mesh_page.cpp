// A mesh to a ROK file on the web page (mesh_page.h): the file read whole
// from the memory file system, its header counts checked against its size,
// read by the fast readers or taken from the mesh library's result, and
// converted as the native converter's child converts it.
#include "convert/mesh_page.h"

#include <cstring>
#include <new>
#include <string>

#include "convert/convert.h"
#include "convert/fast_mesh.h"
#include "convert/mesh.h"
#include "convert/mesh_endings.h"
#include "convert/mesh_scene.h"
#include "convert/output.h"
#include "convert/report.h"
#include "files/whole_files.h"
#include "host/utf8.h"

namespace {

std::string scene_path;  // --scene=FILE: the mesh library's mesh of the input

int cannot_read(const char* input, const std::string& reason) {
    convert_warning("cannot read " + host_shown_name(input) + ": " + reason);
    return CONVERT_FAILED;
}

// The mesh of the input; CONVERT_NEEDS_LIBRARY when the fast readers leave
// it to the mesh library and its result is not there yet.
int read_mesh(const char* input, bool reduce, mesh_data* mesh) {
    std::string bytes, error;
    size_t size = 0;
    if (!whole_file_read(input, MESH_PAGE_MOST_BYTES, &bytes, &size, &error)) return cannot_read(input, error);
    if (size > MESH_PAGE_MOST_BYTES) {
        return cannot_read(input, "it is " + std::to_string(size >> 20) + " MiB; meshes of up to " +
                                      std::to_string(MESH_PAGE_MOST_BYTES >> 20) + " MiB are read on the page");
    }
    if (!mesh_header_check(input, bytes.substr(0, MESH_HEAD_BYTES), size, &error)) return cannot_read(input, error);
    const fast_import_result fast = fast_import_bytes(input, bytes, reduce, mesh, &error);
    if (fast == fast_import_result::read) return 0;
    if (fast == fast_import_result::refused) return cannot_read(input, error);
    if (scene_path.empty()) return CONVERT_NEEDS_LIBRARY;
    std::string scene;
    if (!whole_file_read(scene_path, MESH_PAGE_MOST_BYTES * 4, &scene, &size, &error) ||
        !mesh_from_scene_bytes(scene, mesh, &error)) {
        return cannot_read(input, error);
    }
    return 0;
}

int convert_mesh(const char* input, const char* output, const convert_options& options) {
    convert_progress("reading " + host_shown_name(input));
    mesh_data mesh;
    const int read = read_mesh(input, options.simplify, &mesh);
    if (read != 0) return read;
    rok_conversion conversion;
    std::string error;
    if (!mesh_rok_conversion(std::move(mesh), input, options, &conversion, &error)) {
        convert_warning(error);
        return CONVERT_FAILED;
    }
    const std::string name =
        options.output_fd >= 0 ? "descriptor " + std::to_string(options.output_fd) : host_shown_name(output);
    const bool written = options.output_fd >= 0 ? write_to_descriptor(options.output_fd, conversion.text, name, &error)
                                                : write_whole_files({{output, conversion.text}}, &error);
    if (!written) {
        convert_warning(error);
        return CONVERT_FAILED;
    }
    convert_report(conversion, name);
    return 0;
}

}  // namespace

void mesh_page_take_scene(int* argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            while (i < *argc) argv[kept++] = argv[i++];
            break;
        }
        if (std::strncmp(argv[i], "--scene=", 8) == 0) {
            scene_path = argv[i] + 8;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argv[kept] = nullptr;
    *argc = kept;
}

int mesh_to_rok(const char* input, const char* output, const convert_options& options) {
    try {
        return convert_mesh(input, output, options);
    } catch (const std::bad_alloc&) {
        return cannot_read(input, "the page ran out of memory converting it");
    }
}

std::vector<std::string> mesh_formats() {
    std::vector<std::string> out;
    for (const char* ending : MESH_PAGE_ENDINGS) out.push_back(std::string(".") + ending);
    return out;
}

// The page converts meshes for the viewer; ROK files to OBJ are the native
// converter's work (the page would carry the viewer's loader twice).
int rok_to_obj(const char* input, const char*, const convert_options&) {
    convert_warning("converts meshes to ROK files on the web page, not " + host_shown_name(input) +
                    " to OBJ: the native rokconv does that");
    return CONVERT_USAGE;
}
