// The watch: one inotify descriptor with the file's folder on it (for the
// name: a file written there under it, or renamed to it) and the file itself
// (for a file reached through a symbolic link in another folder).
#include "host/watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

constexpr int QUIET_MS = 100;  // a save is over once nothing happened for this long
constexpr int LONGEST_SETTLE_MS = 2000;

struct watch_state {
    int fd = -1;
    int folder = -1;  // watch descriptors
    int file = -1;
    std::string name;  // the file's name in its folder
};

constinit watch_state watched;

// Reads every event waiting; true when one concerns the file.
bool read_events() {
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(watched.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return changed;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->wd == watched.file && (event->mask & IN_CLOSE_WRITE) != 0) changed = true;
            if (event->wd == watched.folder && event->len > 0 && watched.name == event->name &&
                (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0) {
                changed = true;
            }
            if (event->mask & IN_Q_OVERFLOW) changed = true;  // events were lost: look again
        }
    }
}

bool quiet_for(int milliseconds) {
    pollfd p = {watched.fd, POLLIN, 0};
    int n = 0;
    do {
        n = poll(&p, 1, milliseconds);
    } while (n < 0 && errno == EINTR);
    return n == 0;
}

}  // namespace

bool watch_start(const std::string& file, std::string* error) {
    watch_stop();
    const std::filesystem::path path = file;
    std::string folder = path.parent_path().string();
    if (folder.empty()) folder = ".";
    watched.name = path.filename().string();
    watched.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watched.fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    watched.folder = inotify_add_watch(watched.fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR);
    if (watched.folder < 0) {
        *error = std::strerror(errno);
        watch_stop();
        return false;
    }
    watched.file = inotify_add_watch(watched.fd, file.c_str(), IN_CLOSE_WRITE);  // may fail: the folder does
    return true;
}

int watch_fd() { return watched.fd; }

bool watch_file_changed() {
    if (watched.fd < 0 || !read_events()) return false;
    for (int waited = 0; waited < LONGEST_SETTLE_MS && !quiet_for(QUIET_MS); waited += QUIET_MS) {
        read_events();
    }
    return true;
}

void watch_stop() {
    if (watched.fd >= 0) close(watched.fd);
    watched = watch_state{};
}
