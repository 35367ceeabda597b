// The model converter: ROK model files to Wavefront OBJ meshes, and OBJ, OFF
// and STL meshes to ROK files the viewer reads. ROK files are read by the
// viewer's own loader, so every file reads exactly as the viewer reads it.
#pragma once
#include <string>

// Exit statuses of the converter's own failures. A ROK file the loader
// refuses ends the program with the loader's status instead (2 or 255).
constexpr int CONVERT_FAILED = 1;   // the mesh cannot be read, is empty or too big; a write failed
constexpr int CONVERT_USAGE = 2;    // a bad command line

extern const char* const rokconv_usage;   // the program's part of --help

// The command line after the host options are gone; returns the exit status.
int rokconv_main(int argc, char** argv);

// ROK file to OBJ, with its MTL file beside it (output name with .mtl).
int rok_to_obj(const char* input, const char* output);

// OBJ, OFF or STL mesh to a ROK file; keep_scale writes the mesh's own
// coordinates instead of centring and scaling it to the default view.
int mesh_to_rok(const char* input, const char* output, bool keep_scale);

// "rokconv: " and the message, on the error stream.
void convert_warning(const std::string& message);
