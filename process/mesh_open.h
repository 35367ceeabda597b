// Meshes opened directly by the viewer: when the model argument names a
// mesh file (STL, OBJ, PLY, OFF, glTF, ...), the converter rokconv, run as
// a child process, makes it a ROK model first, and the program reads that.
// The viewer itself never links the mesh library: a ROK file loads as it
// always has.
#pragma once

// When argv[1] ends in one of the mesh endings, converts it for the mesh
// view (rokconv --mesh-view, with --up=up_axis unless that is null) with
// the rokconv beside this program (else the one on PATH) into a file
// without a name (in memory), points argv[1] at that open file by a
// relative name and returns true. A mesh the converter refuses ends the
// program with the converter's status, after its own message on standard
// error. The converter does not outlive the program.
bool process_open_mesh(int argc, char** argv, const char* up_axis);

// True when the name ends in one of the mesh endings (in any case).
bool process_is_mesh_name(const char* name);
