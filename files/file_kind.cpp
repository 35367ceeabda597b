// The kinds of file, from the file type bits of a mode.
#include "files/file_kind.h"

#include <sys/stat.h>

// Tests the file type bits of a mode and puts the resulting kind into words, the refusal being
// built around the noun. A symbolic link, as lstat reports one, matches no test and comes out as
// other.
file_kind file_kind_of(mode_t mode) {
    if (S_ISREG(mode)) return file_kind::regular;
    if (S_ISDIR(mode)) return file_kind::folder;
    if (S_ISFIFO(mode)) return file_kind::fifo;
    if (S_ISCHR(mode)) return file_kind::character_device;
    if (S_ISBLK(mode)) return file_kind::block_device;
    if (S_ISSOCK(mode)) return file_kind::socket;
    return file_kind::other;
}

const char* file_kind_noun(file_kind kind) {
    switch (kind) {
        case file_kind::regular: return "a regular file";
        case file_kind::folder: return "a folder";
        case file_kind::fifo: return "a FIFO";
        case file_kind::character_device: return "a character device";
        case file_kind::block_device: return "a block device";
        case file_kind::socket: return "a socket";
        // Leaves the switch for the return below it, which also answers a value outside the
        // enumerators.
        case file_kind::other: break;
    }
    return "a file of another kind";
}

std::string file_kind_refusal(file_kind kind) {
    if (kind == file_kind::folder) return "it is a folder";
    if (kind == file_kind::other) return "it is not a regular file";
    // A regular file must not get here: it would read "it is a regular file, not a regular file".
    return std::string("it is ") + file_kind_noun(kind) + ", not a regular file";
}
