// Whole-file output through the C library's streams.
#include "convert/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool write_whole_file(const std::string& path, const std::string& bytes, std::string* error) {
    const std::string scratch = path + ".rokconv-part";
    std::FILE* file = std::fopen(scratch.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int write_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write " + path + ": " + std::strerror(written ? errno : write_errno);
        std::remove(scratch.c_str());
        return false;
    }
    if (std::rename(scratch.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(scratch.c_str());
        return false;
    }
    return true;
}

void remove_written_file(const std::string& path) { std::remove(path.c_str()); }
