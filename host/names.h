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

// The folder of a name as written: up to its last '/', "/" for a name just
// below the root, "." for a name without a folder.
std::string host_folder_of(const std::string& path);

// The folder of the running program: the system's link to it
// (/proc/self/exe), else the name it was started by made whole, found as
// the program starts (so a relative name is taken from the folder it was
// started in). Empty when neither can be had; never the current folder.
const std::string& host_program_folder();

// True when path names something that exists (a file, a folder, anything
// the system can look up), followed through links.
bool host_names_existing(const char* path);
