// Whole files for the converter, with POSIX calls: the kind of a file is
// looked at before it is read, and outputs go through exclusive scratch
// files and renames.
#include "files/whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string not_regular(mode_t mode) {
    const std::string kind = kind_of(mode);
    return kind == "not a regular file" ? kind : kind + ", not a regular file";
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names: symbolic links followed one by one, so
// that a link to a file not made yet names that file too.
bool final_target(const std::string& path, std::string* target, std::string* error) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = at;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n < 0) {
            *error = std::strerror(errno);
            return false;
        }
        link[n] = '\0';
        at = (link[0] == '/') ? std::string(link) : folder_of(at) + "/" + link;
    }
    *error = std::strerror(ELOOP);
    return false;
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

struct scratch_file {
    std::string target;  // where it goes
    std::string path;    // where it is now
};

// A scratch file beside the target that did not exist before: created with
// O_EXCL under a random name, so nothing planted there is written through.
int create_scratch(const std::string& target, std::string* path) {
    static std::mt19937_64 random_names{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%012llx",
                      static_cast<unsigned long long>(random_names() & 0xffffffffffffULL));
        *path = folder_of(target) + "/." + base_of(target) + ".rokconv-" + suffix;
        const int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool write_scratch(const whole_file_output& out, scratch_file* scratch, std::string* reason) {
    if (!final_target(out.path, &scratch->target, reason)) return false;
    struct stat old;
    const bool existed = stat(scratch->target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        *reason = not_regular(old.st_mode);
        return false;
    }
    const int fd = create_scratch(scratch->target, &scratch->path);
    if (fd < 0) {
        *reason = std::strerror(errno);
        scratch->path.clear();
        return false;
    }
    bool ok = !existed || fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && write_all(fd, out.bytes);
    const int write_errno = errno;
    const bool closed = close(fd) == 0;
    if (!ok || !closed) {
        *reason = std::strerror(ok ? errno : write_errno);
        return false;
    }
    return true;
}

void remove_scratches(const std::vector<scratch_file>& scratches) {
    for (const scratch_file& s : scratches) {
        if (!s.path.empty()) unlink(s.path.c_str());
    }
}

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
    std::vector<scratch_file> scratches(outputs.size());
    for (size_t k = 0; k < outputs.size(); ++k) {
        std::string reason;
        if (!write_scratch(outputs[k], &scratches[k], &reason)) {
            remove_scratches(scratches);
            *error = "cannot write " + outputs[k].path + ": " + reason;
            return false;
        }
    }
    for (size_t k = 0; k < scratches.size(); ++k) {
        if (rename(scratches[k].path.c_str(), scratches[k].target.c_str()) != 0) {
            *error = "cannot write " + outputs[k].path + ": " + std::strerror(errno);
            remove_scratches(std::vector<scratch_file>(scratches.begin() + static_cast<long>(k), scratches.end()));
            return false;
        }
    }
    return true;
}
