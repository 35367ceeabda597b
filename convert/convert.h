// The model converter: ROK model files to Wavefront OBJ meshes, and meshes
// of every format the mesh library reads to ROK files the viewer reads.
// ROK files are read by the viewer's own loader, so every file reads
// exactly as the viewer reads it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "convert/mesh_axis.h"

// Exit statuses of the converter's own failures. A ROK file the loader
// refuses ends the program with the loader's status instead (2 or 255).
constexpr int CONVERT_FAILED = 1;  // the mesh cannot be read, is empty or too big; a write failed
constexpr int CONVERT_USAGE = 2;   // a bad command line

extern const char* const rokconv_usage;  // the program's part of --help

// What a conversion does; every step that changes the mesh can be turned off.
struct convert_options {
    bool keep_scale = false;           // -k: the mesh's own coordinates, not centred and scaled
    bool shade = true;                 // faces take greys from their facing toward the light
    bool aspect = true;                // y halved on the way in (doubled on the way out) for the tall pixels
    bool sphere = true;                // the bounding sphere fitted, so that no turn clips the model
    bool simplify = true;              // meshes over the ROK limits simplified to fit
    bool mesh_view = false;            // --mesh-view: for the viewer's mesh view (no light, fitted larger)
    mesh_axis up = mesh_axis::none;    // --up=AXIS: the mesh's up axis (none: as the file or its format says)
    const char* bad_up = nullptr;      // the text of an --up= that names no axis
    bool list_formats = false;         // --formats
    size_t memory_mib = 0;             // --memory=MIB: the import's memory ceiling (0: the default)
    const char* bad_memory = nullptr;  // the text of a --memory= that gives no such number
    int output_fd = -1;                // --output-fd=N: the ROK model to this open descriptor; -2 for a bad N
    std::vector<const char*> files;    // the arguments after "--": file names, whatever they look like
};

// Takes the converter's own long options (--formats, --no-shade, ...) out
// of argv before the host sees the rest; they are the converter's, not the
// host's. "--" and every argument after it go too, into options->files:
// file names, even when they begin with "-".
void rokconv_take_options(int* argc, char** argv, convert_options* options);

// The command line after the host options are gone; returns the exit status.
int rokconv_main(int argc, char** argv, convert_options options);

// ROK file to OBJ, with its MTL file beside it (output name with .mtl).
int rok_to_obj(const char* input, const char* output, const convert_options& options);

// A mesh file to a ROK file (output is unused with options.output_fd).
int mesh_to_rok(const char* input, const char* output, const convert_options& options);
