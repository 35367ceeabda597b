// File access for model files: opened read-only as raw bytes, read one byte
// at a time by the caller but buffered underneath, or read whole into
// memory for the loader's passes. A "file" may also be a block of memory,
// which is how tests and fuzzers feed the loader.
#pragma once
#include <cstddef>
#include <cstdint>

struct host_file;
struct stat;

// Only a regular file of at most FILE_MODEL_SIZE_LIMIT bytes opens: a FIFO,
// a device or a folder fails at once, without being read or waited on, and
// so does a file too big to be a model, before any of it is read.
host_file* file_open_read(const char* name);  // null when it cannot be opened
// Why the last file_open_read failed, in words: the system's reason
// ("No such file or directory") or the layer's own ("it is a folder"). Empty
// before the first failure.
const char* file_open_failure();
// The largest model file: a model at the record limits (10240 points of 8
// lines, 10240 lines of 4, 10240 faces of 7, 16 header and 100 palette
// lines, about 195,000 lines) of lines at the 132 bytes the reader keeps is
// about 26 MB. Eight times the size of the largest model leaves room for
// lines kept only in part, skipped text and 0-byte blocks.
constexpr uint64_t FILE_MODEL_SIZE_LIMIT = uint64_t{256} << 20;
host_file* file_open_memory(const uint8_t* data, size_t size);  // never null
// Reads up to n bytes; returns how many were read (0 at end of file or on error).
size_t file_read(host_file* file, void* buffer, size_t n);
// The next byte, 0 to 255, or -1 at end of file or on error; the same byte
// file_read of one byte would give.
inline int file_getc(host_file* file);
void file_close(host_file* file);

// Seam for tests and fuzzers, so that a program which opens its model by name
// can be fed from memory: while a block is registered under a name,
// file_open_read of exactly that name opens the block as file_open_memory
// does, and every other name still goes to the disk. One block at a time:
// registering again replaces it, a null name removes it. Neither the name
// nor the block is copied; both must outlive the files opened from them.
// The programs themselves never register a block.
void file_register_memory(const char* name, const uint8_t* data, size_t size);

// ---- the one-byte read, inline ----------------------------------------------

// The bytes of a file ready to be handed out: the buffer of a disk file, or
// a memory file's whole block. Every host_file begins with its window, so
// file_getc takes a byte without a call and calls file_getc_refill only when
// the window is used up.
struct file_window {
    const uint8_t* next;  // next byte to hand out
    const uint8_t* end;   // one past the last ready byte
};

// Refills the window of a disk file and hands out its first byte; -1 at end
// of file, on a read error and for a memory file.
int file_getc_refill(host_file* file);

inline int file_getc(host_file* file) {
    // host_file is standard-layout with the window as its first member, so
    // the two pointers convert into each other.
    auto* window = reinterpret_cast<file_window*>(file);
    if (window->next != window->end) return *window->next++;
    return file_getc_refill(file);
}

// ---- a whole file at once ---------------------------------------------------

// The most file_read_whole takes: the size a model file may have at most,
// so that every file that opens can also be read (a file that grows while
// it is read is still bounded).
constexpr size_t FILE_WHOLE_LIMIT = static_cast<size_t>(FILE_MODEL_SIZE_LIMIT);

// The named file (or registered block) whole, for both passes of the
// loader: a disk file is read with plain reads into one block from malloc
// (a copy of a registered block is made), grown as needed up to
// FILE_WHOLE_LIMIT. Release it with file_release_whole. False when it
// cannot be opened, a read fails, it is larger than FILE_WHOLE_LIMIT, or
// memory runs out; file_open_failure() then says which. A file written
// while it is read still comes whole, but as a changed read (below).
struct file_contents {
    const uint8_t* data;  // null for none
    size_t size;
    bool changed;  // the file changed while it was read: file_stat_changed
};
bool file_read_whole(const char* name, file_contents* contents);
// True when the file changed while file_read_whole read it, so that the
// bytes may not be one version of it: the size or the time of the last
// write (to the nanosecond) that the open file has before the first read
// differ from those after the last. That is the file that was opened: a
// new file renamed over its name, as editors save, is no change of it, nor
// is anything done to the file after the read (the block is the program's
// own). A write that keeps the size and comes within the same tick of the
// file system's clock as the write before it is not seen. Always false for
// a registered block.
bool file_changed_since_read(const file_contents& contents);
void file_release_whole(file_contents* contents);

// The comparison file_read_whole makes of what fstat says of the file
// before its first read and after its last.
bool file_stat_changed(const struct stat& before, const struct stat& after);

// Seam for tests: pause is called with context by every file_read_whole of
// a disk file once it has taken its first look at the open file and before
// its first read, so that a test can change the file in between. A null
// pause removes it. The programs themselves never set one.
void file_set_whole_read_pause(void (*pause)(void* context), void* context);
