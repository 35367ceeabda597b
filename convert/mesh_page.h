// The converter on the web page: the same program on the page's memory
// file system, without the contained child (the browser holds the page's
// code apart already). The fast readers take the files that are theirs;
// any other mesh is read by the mesh library's WebAssembly build, which
// the page runs when the converter asks for it, handing the mesh back as
// the bytes of mesh_scene.h with --scene=FILE (web/convert_worker.js).
#pragma once

// The exit status of a conversion that needs the mesh library's reading of
// the file: run again with its mesh as --scene=FILE.
constexpr int CONVERT_NEEDS_LIBRARY = 3;

// Takes --scene=FILE out of argv, before the converter's other options.
void mesh_page_take_scene(int* argc, char** argv);

// The most bytes of a mesh file the page reads.
constexpr unsigned long MESH_PAGE_MOST_BYTES = 512ul << 20;
