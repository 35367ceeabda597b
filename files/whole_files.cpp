// Whole files for the converter, with POSIX calls: the kind of a file is
// looked at before it is read, and outputs go through the whole-file writer.
#include "files/whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/file_kind.h"
#include "files/file_output.h"
#include "host/utf8.h"

namespace {

// Why a file that must be regular is not, as the converter says it: "a
// FIFO, not a regular file", "a device, not a regular file", ...
std::string not_regular(file_kind kind) {
    if (kind == file_kind::other) return "not a regular file";
    const bool device = kind == file_kind::character_device || kind == file_kind::block_device;
    return std::string(device ? "a device" : file_kind_noun(kind)) + ", not a regular file";
}

std::string not_regular(mode_t mode) { return not_regular(file_kind_of(mode)); }

}  // namespace

bool whole_file_is_regular(const std::string& path, std::string* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = not_regular(st.st_mode);
        return false;
    }
    return true;
}

bool whole_file_read(const std::string& path, size_t max_bytes, std::string* bytes, size_t* size, std::string* error) {
    if (!whole_file_is_regular(path, error)) return false;
    // Non-blocking, so that a file swapped for a FIFO after the look does
    // not wait for a writer; fstat then says what was opened.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat st;
    const int got = fstat(fd, &st);
    if (got != 0 || !S_ISREG(st.st_mode)) {
        *error = (got != 0) ? std::strerror(errno) : not_regular(st.st_mode);
        close(fd);
        return false;
    }
    *size = static_cast<size_t>(st.st_size);
    const size_t want = std::min(max_bytes, *size);
    bytes->assign(want, '\0');
    size_t done = 0;
    while (done < want) {
        const ssize_t n = read(fd, bytes->data() + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytes->resize(done);
    close(fd);
    return true;
}

bool whole_files_replace(const std::vector<whole_file_output>& outputs, std::string* error) {
    std::vector<file_output> files(outputs.size());
    const auto fail = [&](size_t k, const std::string& reason) {
        for (file_output& f : files) file_output_abandon(&f);
        *error = "cannot write " + host_shown_name(outputs[k].path) + ": " + reason;
        return false;
    };
    // Every output written and checked first, then all put in place.
    for (size_t k = 0; k < outputs.size(); ++k) {
        std::string reason;
        if (!file_output_begin(&files[k], outputs[k].path, &reason)) {
            return fail(k, files[k].refused != file_kind::regular ? not_regular(files[k].refused) : reason);
        }
        file_output_write(&files[k], outputs[k].bytes.data(), outputs[k].bytes.size());
        if (!file_output_finish(&files[k], &reason)) return fail(k, reason);
    }
    for (size_t k = 0; k < outputs.size(); ++k) {
        std::string reason;
        if (!file_output_commit(&files[k], &reason)) return fail(k, reason);
    }
    return true;
}
