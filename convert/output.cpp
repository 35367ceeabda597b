// Whole-file output, through the host's file helpers.
#include "convert/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/whole_files.h"

bool write_whole_files(const std::vector<output_file>& files, std::string* error) {
    std::vector<whole_file_output> outputs;
    for (const output_file& f : files) outputs.push_back({f.path, f.bytes});
    // One call for the whole set: separate calls could replace some files before another fails.
    return whole_files_replace(outputs, error);
}

bool write_to_descriptor(int fd, const std::string& bytes, const std::string& name, std::string* error) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop might never end; errno gives a reason only below
        // zero.
        if (n <= 0) {
            *error = "cannot write " + name + ": " + (n < 0 ? std::strerror(errno) : "nothing was taken");
            return false;
        }
        // A write may be partial: with 4 of 10 bytes taken, the next offers the last 6.
        done += static_cast<size_t>(n);
    }
    return true;
}
