// Files written whole or not at all. A file is written into a scratch file
// of its own beside its target and takes the target's name only once it is
// complete, so a file of that name is never truncated or left half written,
// and a write that fails leaves no scratch file and whatever was there.
//
// The target is the file the name finally names: symbolic links are
// followed one at a time (so that a link to a file not made yet names that
// file) and stay as they are. A target that is there must be a regular
// file; the new file keeps its permission bits, and a file that was not
// there gets 0666 less the umask. The scratch file has no name where the
// file system allows it (O_TMPFILE), so that a run that is killed leaves
// nothing behind; elsewhere, and just before it replaces a file, it is
// "FOLDER/.NAME.PROGRAM-XXXXXXXXXXXX", made exclusively (NAME cut where the
// scratch name would be longer than a folder takes), and a signal that ends
// the program removes it before it does (files/scratch_names.h).
//
// One output: file_output_begin, file_output_write as often as needed, then
// file_output_commit, or file_output_abandon to drop it. Every call but
// file_output_write abandons the output itself when it fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/file_kind.h"

struct file_output {
    std::string path;                        // the name given
    std::string target;                      // the file it finally names
    std::string scratch;                     // the scratch file's name; empty while it has none
    int held = -1;                           // its slot among the names a signal removes, -1 for none
    int fd = -1;                             // the scratch file, -1 when there is none
    bool replaces = false;                   // target was there
    file_kind refused = file_kind::regular;  // after a failed begin: what target is, when that is why
    int error = 0;                           // errno of the first failed write, 0 for none
    std::vector<uint8_t> buffer;             // bytes not written to fd yet
};

// Starts a file that is to take the place of path. False with the
// system's reason in *reason; or, for a target that is there and is no
// regular file, false with out->refused saying what it is (*reason empty),
// for the caller to phrase.
bool file_output_begin(file_output* out, const std::string& path, std::string* reason);

// Starts a new file in the folder of path, whatever path names now; it is
// put in place only by file_output_commit_free.
bool file_output_begin_new(file_output* out, const std::string& path, std::string* reason);

// Adds bytes to the file (through a buffer of its own). False once a write
// has failed, with its errno in out->error; the output stays begun.
bool file_output_write(file_output* out, const void* bytes, size_t size);

// Writes out what is buffered and checks that every write went through:
// after it only the close and the rename can fail.
bool file_output_finish(file_output* out, std::string* reason);

// Finishes the file, closes it and puts it in place of the target.
bool file_output_commit(file_output* out, std::string* reason);

// Finishes the file and gives it name, in the folder it was begun in, only
// if no file has that name: 1 when it has, 0 when the name is taken (the
// output is still begun: another name may be tried), -1 after a failure.
int file_output_commit_free(file_output* out, const std::string& name, std::string* reason);

// Drops the output: the scratch file closed and removed. Doing it twice,
// or after a failure, does nothing more.
void file_output_abandon(file_output* out);

// Removes every named scratch file of the outputs begun, and nothing else:
// for a handler of a signal that ends the program (safe in one). The outputs
// are left as they are; the program is about to end.
void file_output_remove_scratch_files();

// Seam for tests: with named true, every scratch file is named, as on a file
// system without unnamed files. The programs themselves never set it.
void file_output_name_scratch_files_for_tests(bool named);
