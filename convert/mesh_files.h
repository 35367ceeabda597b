// The files the mesh library may open while it reads one mesh. It gets
// every file through these callbacks: the mesh file from memory, and the
// files the mesh names (an OBJ file's MTL file, a glTF file's buffers) only
// from within the folder that holds the mesh, with its subfolders, and only
// when they are regular files. A name outside that folder, by "..", by an
// absolute name or by a symbolic link that leads out of it, is skipped
// with a warning that names it, and is to the library a file that is not
// there. This holds on every kernel; the child's Landlock rules
// (process/confine.h) hold the same line beneath it where the kernel has
// them.
#pragma once
#include <assimp/cfileio.h>

#include <set>
#include <string>

struct mesh_file_source {
    std::string main_path;
    const std::string* main_bytes;
    std::string folder;             // the mesh's folder, absolute, without "." or ".." parts
    std::string refused;            // a named file that exists but is no regular file
    std::set<std::string> skipped;  // files outside the folder, each warned about once
};

// The source for the mesh file path, whose bytes are main_bytes (which must
// outlive it).
mesh_file_source mesh_file_source_for(const std::string& path, const std::string* main_bytes);

// The library's file callbacks on source.
aiFileIO mesh_file_io(mesh_file_source* source);

// True when name lies within the folder, by its name alone: made absolute
// against the working folder, with "." and ".." parts taken as they read.
bool mesh_file_within(const std::string& folder, const std::string& name);
