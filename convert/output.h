// Output files of the converter, written whole: the bytes go to a scratch
// file beside the target, which takes the target's name only once all of it
// is written, so a failed conversion leaves no partial file behind.
#pragma once
#include <string>

// False with a message in error when the file cannot be written.
bool write_whole_file(const std::string& path, const std::string& bytes, std::string* error);

// Removes a file this run wrote, after a later step failed.
void remove_written_file(const std::string& path);
