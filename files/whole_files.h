// Whole files for the converter: reading a mesh file, which must be a
// regular file (a FIFO, a device or a folder is refused at once, without
// waiting on it), and writing outputs safely. Outputs are written through
// the whole-file writer (file_output.h), every one of them complete before
// any takes its target's name; a target that is a symbolic link is written
// through to the file it names, and an existing target keeps its
// permission bits. Nothing that existed is removed when a write fails.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Reads up to max_bytes of a regular file from its start into bytes, and
// its full size into size. False with a message ("a FIFO, not a regular
// file", the system's reason) in error when it cannot.
bool whole_file_read(const std::string& path, size_t max_bytes, std::string* bytes, size_t* size, std::string* error);

// True when path names a regular file (following symbolic links); else
// false with the reason in error.
bool whole_file_is_regular(const std::string& path, std::string* error);

struct whole_file_output {
    std::string path;
    std::string bytes;
};

// Writes all the outputs or none: false with "cannot write PATH: reason" in
// error, and every target as it was.
bool whole_files_replace(const std::vector<whole_file_output>& outputs, std::string* error);
