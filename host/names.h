// Names of files as program arguments. A program reads every argument
// that starts with '-' or '/' as an option, so a file named by the host (a
// dropped file, the file of --open, a converted mesh) is handed to it by a
// name that starts with neither.
#pragma once
#include <string>

// The name path has from the current folder: a relative name as it is
// ("./" before one that starts with '-' or '/'); a full name relative to
// the current folder, worked out from the text of both names alone, so
// that it works with names of any length; where the current folder has no
// name (it was removed), the full name after as many "../" as the folder
// lies deep, since ".." still leads up from a removed folder. A full name
// as given when there is no way up from here.
std::string host_argument_name(const char* path);
