// Model files, read a byte at a time by the loader: a disk file is read in
// large blocks into the file's own buffer; a memory file reads its block in
// place. A one-byte read is a pointer compare and a load (file_getc, inline
// in files.h) or a bounds check and a copy (file_read). The passes take a
// file whole instead, read into one block (at the end).
#include "files/model_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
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

// ---- a whole file at once ---------------------------------------------------
//
// A disk file is read with plain reads into one block from malloc, sized
// from the file's own size and grown should the file grow meanwhile. What
// the open descriptor says of the file (its size and the time of its last
// write) before the first read and after the last tells whether it was
// written meanwhile. The descriptor is the file that was opened: a new file
// renamed over the name, as editors save, leaves what it reads as it was.

namespace {

// The test seam of file_set_whole_read_pause; null for none.
void (*whole_read_pause)(void*) = nullptr;
void* whole_read_pause_context = nullptr;

// The first block for a file: its size and one byte more, to see the end
// at once; a file that says it is empty (some kernel files) gets a block
// that grows.
size_t first_capacity(const struct stat& info) {
    if (info.st_size <= 0) return 64 * 1024;
    return std::min(static_cast<size_t>(info.st_size), FILE_WHOLE_LIMIT) + 1;
}

// Reads the open file fd to its end into a block from malloc, and sees
// whether it changed meanwhile. False, with the reason, when a read fails,
// the file grows beyond FILE_WHOLE_LIMIT or memory runs out.
bool read_descriptor(int fd, file_contents* contents) {
    struct stat before, after;
    if (fstat(fd, &before) != 0) {
        open_failure = std::strerror(errno);
        return false;
    }
    if (whole_read_pause != nullptr) whole_read_pause(whole_read_pause_context);
    size_t capacity = first_capacity(before);
    uint8_t* block = nullptr;
    size_t used = 0;
    for (;;) {
        if (block == nullptr || used == capacity) {
            if (block != nullptr) capacity = std::min(capacity * 2, FILE_WHOLE_LIMIT + 1);
            auto* grown = static_cast<uint8_t*>(std::realloc(block, capacity));
            if (grown == nullptr) {
                open_failure = "not enough memory to read it";
                break;
            }
            block = grown;
        }
        const ssize_t got = read(fd, block + used, capacity - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            open_failure = std::strerror(errno);
            break;
        }
        if (got == 0) {
            if (fstat(fd, &after) != 0) {
                open_failure = std::strerror(errno);
                break;
            }
            *contents = {block, used, file_stat_changed(before, after)};
            return true;
        }
        used += static_cast<size_t>(got);
        if (used > FILE_WHOLE_LIMIT) {
            open_failure = "it grew beyond " + std::to_string(FILE_WHOLE_LIMIT) + " bytes while it was read";
            break;
        }
    }
    std::free(block);
    return false;
}

// A copy of the registered block, which never changes.
bool copy_registered_block(file_contents* contents) {
    if (registered_block.size > FILE_WHOLE_LIMIT) {
        open_failure = "it grew beyond " + std::to_string(FILE_WHOLE_LIMIT) + " bytes while it was read";
        return false;
    }
    auto* block = static_cast<uint8_t*>(std::malloc(registered_block.size + 1));
    if (block == nullptr) {
        open_failure = "not enough memory to read it";
        return false;
    }
    if (registered_block.size > 0) std::memcpy(block, registered_block.data, registered_block.size);
    *contents = {block, registered_block.size, false};
    return true;
}

}  // namespace

bool file_stat_changed(const struct stat& before, const struct stat& after) {
    return before.st_size != after.st_size || before.st_mtim.tv_sec != after.st_mtim.tv_sec ||
           before.st_mtim.tv_nsec != after.st_mtim.tv_nsec;
}

void file_set_whole_read_pause(void (*pause)(void* context), void* context) {
    whole_read_pause = pause;
    whole_read_pause_context = context;
}

bool file_read_whole(const char* name, file_contents* contents) {
    *contents = {nullptr, 0, false};
    if (registered_block.name != nullptr && name != nullptr && std::strcmp(name, registered_block.name) == 0) {
        return copy_registered_block(contents);
    }
    if (name == nullptr) {
        open_failure = "no name";
        return false;
    }
    const int fd = open_model_descriptor(name);
    if (fd < 0) return false;
    const bool read_whole = read_descriptor(fd, contents);
    close(fd);
    return read_whole;
}

bool file_changed_since_read(const file_contents& contents) { return contents.changed; }

void file_release_whole(file_contents* contents) {
    std::free(const_cast<uint8_t*>(contents->data));
    *contents = {nullptr, 0, false};
}
