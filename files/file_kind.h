// What kind of file a name is, from the mode the system gives it: the one
// description of a file's kind that every refusal of a file that is not a
// regular one is phrased from.
#pragma once
#include <string>
#include <sys/types.h>

enum class file_kind { regular, folder, fifo, character_device, block_device, socket, other };

file_kind file_kind_of(mode_t mode);

// "a regular file", "a folder", "a FIFO", "a character device", "a block
// device", "a socket", "a file of another kind".
const char* file_kind_noun(file_kind kind);

// Why a file that must be a regular one is refused, as the viewer says it:
// "it is a folder", "it is a FIFO, not a regular file", "it is a character
// device, not a regular file", ..., and "it is not a regular file" for
// another kind. kind is not file_kind::regular.
std::string file_kind_refusal(file_kind kind);
