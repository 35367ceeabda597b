// Model files, read a byte at a time by the loader: a disk file is read in
// large blocks into the file's own buffer; a memory file reads its block in
// place. A one-byte read is a pointer compare and a load (file_getc, inline
// in files.h) or a bounds check and a copy (file_read).
#include "platform/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <type_traits>

namespace {
constexpr size_t FILE_BUFFER_SIZE = 64 * 1024;

// The block file_register_memory set up; name is null when there is none.
struct memory_entry {
    const char* name;
    const uint8_t* data;
    size_t size;
};
memory_entry registered_block = {nullptr, nullptr, 0};
}

struct host_file {
    file_window window;     // first: file_getc reads it through the header
    std::FILE* stream;      // null for a memory file
    uint8_t* buffer;        // owned; null for a memory file
};
static_assert(std::is_standard_layout_v<host_file> && offsetof(host_file, window) == 0,
              "file_getc reads the window at the start of a host_file");

host_file* file_open_read(const char* name) {
    if (registered_block.name != nullptr && name != nullptr && std::strcmp(name, registered_block.name) == 0) {
        return file_open_memory(registered_block.data, registered_block.size);
    }
    std::FILE* stream = std::fopen(name, "rb");
    if (stream == nullptr) return nullptr;
    // A directory opens here but is no file to read.
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    auto* file = static_cast<host_file*>(std::calloc(1, sizeof(host_file)));
    auto* buffer = static_cast<uint8_t*>(std::malloc(FILE_BUFFER_SIZE));
    if (file == nullptr || buffer == nullptr) {
        std::free(file);
        std::free(buffer);
        std::fclose(stream);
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

bool file_read_whole(const char* name, uint8_t** data, size_t* size) {
    *data = nullptr;
    *size = 0;
    host_file* file = file_open_read(name);
    if (file == nullptr) return false;
    // A disk file's size is known up front; a block grows for anything else.
    size_t capacity = 64 * 1024;
    struct stat info;
    if (file->stream != nullptr && fstat(fileno(file->stream), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size > 0 && static_cast<uint64_t>(info.st_size) < FILE_WHOLE_LIMIT) {
        capacity = static_cast<size_t>(info.st_size) + 1;   // one more to see the end at once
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
            break;
        }
        used += got;
        if (used > FILE_WHOLE_LIMIT) {
            ok = false;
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
