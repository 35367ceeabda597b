// Model files, read a byte at a time by the loader: a disk file is read in
// large blocks into the file's own buffer; a memory file reads its block in
// place. A one-byte read is a pointer compare and a load (file_getc, inline
// in files.h) or a bounds check and a copy (file_read).
#include "files/model_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "files/file_kind.h"
#include "host/host.h"

namespace {
constexpr size_t FILE_BUFFER_SIZE = 64 * 1024;

// The block file_register_memory set up; name is null when there is none.
struct memory_entry {
    const char* name;
    const uint8_t* data;
    size_t size;
};
memory_entry registered_block = {nullptr, nullptr, 0};

std::string open_failure;

// Sets the reason and fails when the file cannot be a model.
bool usable_model_file(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) {
        open_failure = file_kind_refusal(file_kind_of(info.st_mode));
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > FILE_MODEL_SIZE_LIMIT) {
        open_failure = "it is too big to be a ROK model (" + std::to_string(info.st_size) +
                       " bytes; a model has at most " + std::to_string(FILE_MODEL_SIZE_LIMIT) + ")";
        return false;
    }
    return true;
}

// The file as a descriptor, opened only when it is a regular file of a
// model's size. The name is looked at before it is opened, so that a device
// is never opened at all; the open itself does not wait (a FIFO would wait
// for a writer), and what was opened is looked at again, since the name may
// have changed in between.
int open_model_descriptor(const char* name) {
    struct stat info;
    if (*name == '\0') {
        open_failure = "the name is empty";
        return -1;
    }
    if (stat(name, &info) != 0) {
        open_failure = std::strerror(errno);
        return -1;
    }
    if (!usable_model_file(info)) return -1;
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        open_failure = std::strerror(errno);
        return -1;
    }
    const bool looked = fstat(fd, &info) == 0;
    if (!looked) open_failure = std::strerror(errno);
    if (!looked || !usable_model_file(info)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
}  // namespace

const char* file_open_failure() { return open_failure.c_str(); }

struct host_file {
    file_window window;  // first: file_getc reads it through the header
    std::FILE* stream;   // null for a memory file
    uint8_t* buffer;     // owned; null for a memory file
};
static_assert(std::is_standard_layout_v<host_file> && offsetof(host_file, window) == 0,
              "file_getc reads the window at the start of a host_file");

host_file* file_open_read(const char* name) {
    if (registered_block.name != nullptr && name != nullptr && std::strcmp(name, registered_block.name) == 0) {
        return file_open_memory(registered_block.data, registered_block.size);
    }
    if (name == nullptr) {
        open_failure = "no name";
        return nullptr;
    }
    const int fd = open_model_descriptor(name);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        open_failure = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    auto* file = static_cast<host_file*>(std::calloc(1, sizeof(host_file)));
    auto* buffer = static_cast<uint8_t*>(std::malloc(FILE_BUFFER_SIZE));
    if (file == nullptr || buffer == nullptr) {
        std::free(file);
        std::free(buffer);
        std::fclose(stream);
        open_failure = std::strerror(ENOMEM);
        return nullptr;
    }
    // The stream's own buffering would only copy the data twice.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    file->stream = stream;
    file->buffer = buffer;
    file->window = {buffer, buffer};
    return file;
}

host_file* file_open_memory(const uint8_t* data, size_t size) {
    auto* file = static_cast<host_file*>(std::calloc(1, sizeof(host_file)));
    if (file == nullptr) std::abort();
    file->window = data != nullptr ? file_window{data, data + size} : file_window{nullptr, nullptr};
    return file;
}

void file_register_memory(const char* name, const uint8_t* data, size_t size) {
    registered_block = name != nullptr ? memory_entry{name, data, size} : memory_entry{nullptr, nullptr, 0};
}

// Refills the buffer of a disk file; false at end of file, on a read error
// and for a memory file.
static bool refill(host_file* file) {
    if (file->stream == nullptr) return false;
    const size_t got = std::fread(file->buffer, 1, FILE_BUFFER_SIZE, file->stream);
    file->window = {file->buffer, file->buffer + got};
    return got > 0;
}

int file_getc_refill(host_file* file) {
    if (file->window.next == file->window.end && !refill(file)) return -1;
    return *file->window.next++;
}

size_t file_read(host_file* file, void* buffer, size_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    file_window& window = file->window;
    if (n == 1 && window.next != window.end) {
        *out = *window.next++;
        return 1;
    }
    size_t done = 0;
    while (done < n) {
        if (window.next == window.end && !refill(file)) break;
        size_t chunk = static_cast<size_t>(window.end - window.next);
        if (chunk > n - done) chunk = n - done;
        std::memcpy(out + done, window.next, chunk);
        window.next += chunk;
        done += chunk;
    }
    return done;
}

void file_close(host_file* file) {
    if (file == nullptr) return;
    if (file->stream != nullptr) std::fclose(file->stream);
    std::free(file->buffer);
    std::free(file);
}

static bool read_into_memory(const char* name, uint8_t** data, size_t* size);

namespace {

// ---- a model file mapped whole ----------------------------------------------
//
// A model file on disk is mapped from the page cache rather than copied:
// both passes read the same pages, and no fresh memory is touched for them.
// A mapping shows what other processes write to the file, so one is only
// made while the file is held with a read lease. When another process opens
// the file for writing or shortens it, the lease's break is a signal to the
// holder: the mapping is then replaced, at the same address, by a copy of
// its pages, and the lease is given back, so the writer goes on at once
// (one that asked not to wait, as truncate does, is told to try again) and
// the passes go on reading what the file was. A file the lease cannot be
// had on (another process has it open for writing, the file is not ours,
// the file system has no leases) is read into memory instead. Every page
// must be in memory once mapped; a page that cannot be read later (the disk
// fails) is a bus error inside the mapping, which ends the process after
// saying so. One file is mapped at a time: the loader holds one model.

struct file_mapping {
    uint8_t* start;  // null when no file is mapped
    size_t length;   // the mapped bytes, whole pages
    int fd;          // holds the lease; looked at again before release
    struct stat opened;
};
file_mapping mapping = {nullptr, 0, -1, {}};
// The descriptor holding a lease, for the break's handler; -1 for none.
volatile int lease_fd = -1;
// The lease was given back: the mapping, if any, is a copy of its own.
volatile sig_atomic_t lease_given_back = 0;
volatile sig_atomic_t mapping_copied = 0;
char bus_error_text[512] = {};
size_t bus_error_length = 0;
struct sigaction before_bus_guard {};
struct sigaction before_lease_guard {};

void on_bus_error(int signal_number, siginfo_t* info, void* context) {
    auto* at = static_cast<uint8_t*>(info->si_addr);
    if (mapping.start != nullptr && at >= mapping.start && at < mapping.start + mapping.length) {
        const ssize_t written = write(2, bus_error_text, bus_error_length);
        static_cast<void>(written);
        // Whatever handled bus errors before ends the process (a terminal
        // display puts the terminal back first).
        sigaction(SIGBUS, &before_bus_guard, nullptr);
        raise(SIGBUS);
        return;
    }
    if ((before_bus_guard.sa_flags & SA_SIGINFO) != 0 && before_bus_guard.sa_sigaction != nullptr) {
        before_bus_guard.sa_sigaction(signal_number, info, context);
        return;
    }
    if (before_bus_guard.sa_handler != SIG_DFL && before_bus_guard.sa_handler != SIG_IGN) {
        before_bus_guard.sa_handler(signal_number);
        return;
    }
    // Nothing else wanted it: the fault comes again and ends the process.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGBUS, &plain, nullptr);
}

// Puts a copy of the mapped pages in place of the mapping (nothing else in
// the process changes them meanwhile: the signal interrupts the reader, or
// the reader reads the same bytes from either), then gives the lease back.
// Without a copy the lease is kept, and the writer waits for the release.
void on_lease_break(int) {
    const int fd = lease_fd;
    if (fd < 0 || lease_given_back != 0) return;
    uint8_t* const start = mapping.start;
    std::atomic_signal_fence(std::memory_order_acquire);
    if (start != nullptr && mapping_copied == 0) {
        const size_t length = mapping.length;
        void* copy = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (copy == MAP_FAILED) return;
        std::memcpy(copy, start, length);
        if (mprotect(copy, length, PROT_READ) != 0 ||
            mremap(copy, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, start) == MAP_FAILED) {
            munmap(copy, length);
            return;
        }
        mapping_copied = 1;
    }
    fcntl(fd, F_SETLEASE, F_UNLCK);
    lease_given_back = 1;
}

// Installs handler for signal_number, keeping what was there in before.
void set_guard(int signal_number, void (*handler)(int, siginfo_t*, void*), void (*plain)(int),
               struct sigaction* before) {
    struct sigaction guard {};
    if (handler != nullptr) {
        guard.sa_sigaction = handler;
        guard.sa_flags = SA_SIGINFO;
    } else {
        guard.sa_handler = plain;
    }
    sigemptyset(&guard.sa_mask);
    sigaction(signal_number, &guard, before);
}

// Puts back what was there before, unless someone has replaced the guard
// meanwhile.
void clear_guard(int signal_number, void (*handler)(int, siginfo_t*, void*), void (*plain)(int),
                 const struct sigaction& before) {
    struct sigaction now {};
    if (sigaction(signal_number, nullptr, &now) != 0) return;
    const bool ours = handler != nullptr ? (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == handler
                                         : (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == plain;
    if (ours) sigaction(signal_number, &before, nullptr);
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Every page of the mapping is in memory.
bool all_resident(void* start, size_t length, size_t page) {
    std::vector<unsigned char> resident(length / page);
    if (mincore(start, length, resident.data()) != 0) return false;
    for (unsigned char r : resident) {
        if ((r & 1u) == 0) return false;
    }
    return true;
}

// Gives up the lease and the descriptor.
void let_go(int fd) {
    lease_fd = -1;
    fcntl(fd, F_SETLEASE, F_UNLCK);
    close(fd);
    clear_guard(SIGIO, nullptr, on_lease_break, before_lease_guard);
}

// Maps the named file when it is a regular disk file that is not empty, a
// read lease on it can be had and no other file is mapped. 1: mapped;
// 0: not mapped, read it instead; -1: it cannot be opened
// (file_open_failure says why).
int map_model_file(const char* name, file_contents* contents) {
    if (mapping.start != nullptr || name == nullptr) return 0;
    if (registered_block.name != nullptr && std::strcmp(name, registered_block.name) == 0) return 0;
    const int fd = open_model_descriptor(name);
    if (fd < 0) return -1;
    struct stat info;
    // Files that say they are empty (some kernel files) are read to their end.
    if (fstat(fd, &info) != 0 || info.st_size <= 0) {
        close(fd);
        return 0;
    }
    lease_given_back = 0;
    mapping_copied = 0;
    set_guard(SIGIO, nullptr, on_lease_break, &before_lease_guard);
    lease_fd = fd;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
        let_go(fd);
        return 0;
    }
    const auto size = static_cast<size_t>(info.st_size);
    const long page_size = sysconf(_SC_PAGESIZE);
    const size_t page = page_size > 0 ? static_cast<size_t>(page_size) : 4096;
    const size_t length = (size + page - 1) / page * page;
    // The pages are mapped as the passes first read them, many at a time:
    // mapping them all ahead cost more. Whether they are in memory is asked
    // of the page cache.
    void* start = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (start == MAP_FAILED) {
        let_go(fd);
        return 0;
    }
    if (!all_resident(start, length, page)) {
        munmap(start, length);
        let_go(fd);
        return 0;
    }
    const int n = std::snprintf(bus_error_text, sizeof bus_error_text, "%s: cannot read %s: %s\n", host_program_name(),
                                host_file_label(name), std::strerror(EIO));
    bus_error_length = n > 0 ? std::min(static_cast<size_t>(n), sizeof bus_error_text - 1) : 0;
    set_guard(SIGBUS, on_bus_error, nullptr, &before_bus_guard);
    mapping.length = length;
    mapping.fd = fd;
    mapping.opened = info;
    std::atomic_signal_fence(std::memory_order_release);
    mapping.start = static_cast<uint8_t*>(start);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // A break that came before the mapping was in place gave the lease back
    // without a copy: the file may already be changing.
    if (lease_given_back != 0 && mapping_copied == 0) {
        mapping.start = nullptr;
        munmap(start, length);
        clear_guard(SIGBUS, on_bus_error, nullptr, before_bus_guard);
        let_go(fd);
        mapping = {nullptr, 0, -1, {}};
        return 0;
    }
    *contents = {mapping.start, size};
    return 1;
}

}  // namespace

bool file_read_whole(const char* name, file_contents* contents) {
    *contents = {nullptr, 0};
    const int mapped = map_model_file(name, contents);
    if (mapped != 0) return mapped > 0;
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!read_into_memory(name, &data, &size)) return false;
    *contents = {data, size};
    return true;
}

bool file_changed_since_read(const file_contents& contents) {
    if (contents.data == nullptr || contents.data != mapping.start) return false;
    if (mapping_copied != 0) return false;  // the copy is what the file was
    struct stat now;
    return fstat(mapping.fd, &now) != 0 || !same_file(now, mapping.opened);
}

void file_release_whole(file_contents* contents) {
    if (contents->data != nullptr && contents->data == mapping.start) {
        clear_guard(SIGBUS, on_bus_error, nullptr, before_bus_guard);
        let_go(mapping.fd);
        uint8_t* const start = mapping.start;
        mapping.start = nullptr;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        munmap(start, mapping.length);
        mapping = {nullptr, 0, -1, {}};
    } else {
        std::free(const_cast<uint8_t*>(contents->data));
    }
    *contents = {nullptr, 0};
}

// Reads the file or block into a block from malloc.
static bool read_into_memory(const char* name, uint8_t** data, size_t* size) {
    *data = nullptr;
    *size = 0;
    host_file* file = file_open_read(name);
    if (file == nullptr) return false;
    // A disk file's size is known up front; a block grows for anything else.
    size_t capacity = 64 * 1024;
    struct stat info;
    if (file->stream != nullptr && fstat(fileno(file->stream), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size > 0 && static_cast<uint64_t>(info.st_size) < FILE_WHOLE_LIMIT) {
        capacity = static_cast<size_t>(info.st_size) + 1;  // one more to see the end at once
    } else if (file->stream == nullptr) {
        capacity = static_cast<size_t>(file->window.end - file->window.next) + 1;
    }
    uint8_t* block = nullptr;
    size_t used = 0;
    bool ok = true;
    for (;;) {
        if (used == capacity || block == nullptr) {
            if (block != nullptr) capacity = capacity * 2 > FILE_WHOLE_LIMIT + 1 ? FILE_WHOLE_LIMIT + 1 : capacity * 2;
            auto* grown = static_cast<uint8_t*>(std::realloc(block, capacity));
            if (grown == nullptr) {
                ok = false;
                open_failure = "not enough memory to read it";
                break;
            }
            block = grown;
        }
        // Disk reads bypass the file's own buffer.
        size_t got;
        if (file->stream != nullptr && file->window.next == file->window.end) {
            got = std::fread(block + used, 1, capacity - used, file->stream);
        } else {
            got = file_read(file, block + used, capacity - used);
        }
        if (got == 0) {
            ok = file->stream == nullptr || !std::ferror(file->stream);
            if (!ok) open_failure = std::strerror(errno);
            break;
        }
        used += got;
        if (used > FILE_WHOLE_LIMIT) {
            ok = false;
            open_failure = "it grew beyond " + std::to_string(FILE_WHOLE_LIMIT) + " bytes while it was read";
            break;
        }
    }
    file_close(file);
    if (!ok) {
        std::free(block);
        return false;
    }
    *data = block;
    *size = used;
    return true;
}
