// Whole files through scratch files, with Linux calls: an unnamed file
// (O_TMPFILE) is given its name with linkat through /proc/self/fd, and a
// name is taken only where it is free with renameat2 or link. A scratch
// file's name is made, taken away and held (for the signals) with the
// ending signals blocked.
#include "files/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "files/scratch_names.h"
#include "host/host.h"
#include "host/names.h"

namespace {

constexpr size_t BUFFER_SIZE = 64 * 1024;
constexpr int LINK_HOPS = 40;  // as many as the system follows in one name
constexpr int NAME_ATTEMPTS = 100;

bool named_only = false;  // file_output_name_scratch_files_for_tests

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// False with the reason of error.
bool failed(int error, std::string* reason) {
    *reason = std::strerror(error);
    return false;
}

// The file a path finally names: symbolic links followed one by one, so
// that a link to a file not made yet names that file too. *there tells
// whether it is there, and *info is then what it is.
bool final_target(const std::string& path, std::string* target, struct stat* info, bool* there, std::string* reason) {
    std::string at = path;
    for (int hops = 0; hops < LINK_HOPS; hops++) {
        if (lstat(at.c_str(), info) != 0) {
            if (errno != ENOENT) return failed(errno, reason);
            *target = at;
            *there = false;
            return true;
        }
        if (!S_ISLNK(info->st_mode)) {
            *target = at;
            *there = true;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n < 0) return failed(errno, reason);
        link[n] = '\0';
        at = link[0] == '/' ? std::string(link) : host_folder_of(at) + "/" + link;
    }
    return failed(ELOOP, reason);
}

// A fresh scratch name beside target: ".NAME.PROGRAM-" and 48 random bits,
// NAME cut so that the whole fits in a folder.
std::string scratch_name(const std::string& target) {
    static std::mt19937_64 random_names{std::random_device{}()};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%.32s-%012llx", host_program_name(),
                  static_cast<unsigned long long>(random_names() & 0xffffffffffffULL));
    const std::string base = base_of(target).substr(0, NAME_MAX - 1 - std::strlen(suffix));
    return host_folder_of(target) + "/." + base + suffix;
}

// A named scratch file beside out->target, created exclusively, so that
// nothing planted under its name is written through. False with errno when
// it cannot be made.
bool open_named_scratch(file_output* out) {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; attempt++) {
        const std::string name = scratch_name(out->target);
        const sigset_t before = scratch_block();
        out->fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        const int error = errno;
        if (out->fd >= 0) {
            out->scratch = name;
            out->held = scratch_hold(name.c_str());
        }
        scratch_unblock(before);
        if (out->fd >= 0) return true;
        errno = error;
        if (errno != EEXIST) return false;
    }
    return false;
}

// The scratch file's name is no longer one (renamed or removed): let go.
// Signals blocked.
void forget_scratch_name(file_output* out) {
    scratch_release(out->held);
    out->held = -1;
    out->scratch.clear();
}

// The scratch file beside out->target: unnamed where the file system
// allows it; elsewhere (or where the folder is not there, which the named
// open then reports) named.
bool open_scratch(file_output* out, std::string* reason) {
    if (!named_only) out->fd = open(host_folder_of(out->target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (out->fd < 0 && !open_named_scratch(out)) return failed(errno, reason);
    out->buffer.reserve(BUFFER_SIZE);
    return true;
}

// Gives the unnamed scratch file a name; false with errno (EEXIST when the
// name is taken).
bool link_unnamed(int fd, const std::string& name) {
    const std::string fd_path = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc, the file itself (which needs CAP_DAC_READ_SEARCH).
    return errno == ENOENT && linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// The unnamed scratch file under a fresh scratch name; false with errno.
bool name_scratch(file_output* out) {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; attempt++) {
        const std::string name = scratch_name(out->target);
        const sigset_t before = scratch_block();
        const bool linked = link_unnamed(out->fd, name);
        const int error = errno;
        if (linked) {
            out->scratch = name;
            out->held = scratch_hold(name.c_str());
        }
        scratch_unblock(before);
        if (linked) return true;
        errno = error;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool write_all(file_output* out, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(out->fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out->error = n < 0 ? errno : EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool flush_buffer(file_output* out) {
    if (!write_all(out, out->buffer.data(), out->buffer.size())) return false;
    out->buffer.clear();
    return true;
}

// Abandons the output; false with the reason of error.
bool fail(file_output* out, int error, std::string* reason) {
    file_output_abandon(out);
    return failed(error, reason);
}

// Closes the file once it has its final name, name. One that does not
// close (its bytes may not all have reached the disk) is removed again.
bool close_placed(file_output* out, const std::string& name, std::string* reason) {
    const int fd = out->fd;
    out->fd = -1;
    if (close(fd) == 0) return true;
    const int error = errno;
    unlink(name.c_str());
    return fail(out, error, reason);
}

// Moves the named scratch file to name where no file has that name; false
// with errno (EEXIST when one has). Where the file system cannot rename
// without replacing, or the system has no such rename (the browser's file
// system), a hard link does the same.
bool move_if_free(const std::string& scratch, const std::string& name) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    if (link(scratch.c_str(), name.c_str()) != 0) return false;
    unlink(scratch.c_str());
    return true;
}

// The named scratch file under name where no file has that name; false
// with errno (EEXIST when one has).
bool move_scratch_if_free(file_output* out, const std::string& name) {
    const sigset_t before = scratch_block();
    const bool moved = move_if_free(out->scratch, name);
    const int error = errno;
    if (moved) forget_scratch_name(out);
    scratch_unblock(before);
    errno = error;
    return moved;
}

}  // namespace

bool file_output_begin(file_output* out, const std::string& path, std::string* reason) {
    *out = file_output{};
    out->path = path;
    struct stat info {};
    if (!final_target(path, &out->target, &info, &out->replaces, reason)) return false;
    if (out->replaces && !S_ISREG(info.st_mode)) {
        out->refused = file_kind_of(info.st_mode);
        reason->clear();
        return false;
    }
    if (!open_scratch(out, reason)) return false;
    // A file that replaces another keeps its permission bits.
    if (out->replaces && fchmod(out->fd, info.st_mode & 07777) != 0) return fail(out, errno, reason);
    return true;
}

bool file_output_begin_new(file_output* out, const std::string& path, std::string* reason) {
    *out = file_output{};
    out->path = path;
    out->target = path;
    return open_scratch(out, reason);
}

bool file_output_write(file_output* out, const void* bytes, size_t size) {
    if (out->fd < 0 && out->error == 0) out->error = EBADF;
    if (out->error != 0) return false;
    const auto* at = static_cast<const uint8_t*>(bytes);
    if (out->buffer.size() + size > BUFFER_SIZE) {
        if (!flush_buffer(out)) return false;
        if (size >= BUFFER_SIZE) return write_all(out, at, size);
    }
    out->buffer.insert(out->buffer.end(), at, at + size);
    return true;
}

bool file_output_finish(file_output* out, std::string* reason) {
    if (out->fd < 0 && out->error == 0) out->error = EBADF;
    if (out->error == 0) flush_buffer(out);
    if (out->error != 0) return fail(out, out->error, reason);
    return true;
}

bool file_output_commit(file_output* out, std::string* reason) {
    if (!file_output_finish(out, reason)) return false;
    if (out->scratch.empty()) {
        // A new file takes its name straight away; one that replaces a file
        // (or finds one made since it began) is named first and renamed.
        if (!out->replaces && link_unnamed(out->fd, out->target)) return close_placed(out, out->target, reason);
        if (!out->replaces && errno != EEXIST) return fail(out, errno, reason);
        if (!name_scratch(out)) return fail(out, errno, reason);
    }
    const int fd = out->fd;
    out->fd = -1;
    if (close(fd) != 0) return fail(out, errno, reason);
    const sigset_t before = scratch_block();
    const bool renamed = rename(out->scratch.c_str(), out->target.c_str()) == 0;
    const int error = errno;
    if (renamed) forget_scratch_name(out);
    scratch_unblock(before);
    return renamed || fail(out, error, reason);
}

int file_output_commit_free(file_output* out, const std::string& name, std::string* reason) {
    if (!file_output_finish(out, reason)) return -1;
    const bool moved = out->scratch.empty() ? link_unnamed(out->fd, name) : move_scratch_if_free(out, name);
    const int error = errno;
    if (!moved && error == EEXIST) return 0;
    if (!moved) {
        fail(out, error, reason);
        return -1;
    }
    return close_placed(out, name, reason) ? 1 : -1;
}

void file_output_abandon(file_output* out) {
    if (out->fd >= 0) close(out->fd);
    out->fd = -1;
    if (!out->scratch.empty()) {
        const sigset_t before = scratch_block();
        unlink(out->scratch.c_str());
        forget_scratch_name(out);
        scratch_unblock(before);
    }
    out->buffer.clear();
}

void file_output_remove_scratch_files() { scratch_remove_held(); }

void file_output_name_scratch_files_for_tests(bool named) { named_only = named; }
