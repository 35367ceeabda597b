// Output files of the converter, written whole through the host's safe
// replacement (files/whole_files.h): scratch files beside the targets,
// which take the targets' names only once all of them are written, so a
// failed conversion leaves every file as it was.
#pragma once
#include <string>
#include <vector>

struct output_file {
    std::string path;
    std::string bytes;
};

// False with a message in error when the files cannot be written; then none is.
bool write_whole_files(const std::vector<output_file>& files, std::string* error);

// Writes bytes to an open descriptor (rokconv --output-fd) at its offset.
// False with "cannot write NAME: reason" in error when it cannot; a write
// cut short leaves what was written.
bool write_to_descriptor(int fd, const std::string& bytes, const std::string& name, std::string* error);
