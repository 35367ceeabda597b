// The host's own options: every argument that starts with "--", taken out
// of the command line before the program sees it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/palette.h"
#include "host/keyboard.h"
#include "host/text.h"

struct host_options {
    const host_display* display = nullptr;  // null: the best one this machine has
    const uint32_t* palette = DISPLAY_GREYS;
    std::vector<kbd_script_entry> keys;  // --keys, typed one per key wait
    std::string record_dir;              // --record: empty when not recording
    std::string record_gif;              // --record=NAME.gif: one animated GIF instead
    std::string output_file;             // --output: empty when not wanted
    uint32_t output_width = 0;           // --resolution: the --output picture scaled
    uint32_t output_height = 0;          //   to fit; 0 for the exact picture
    bool open_given = false;             // --open: a file to put first among the
    std::string open_file;               //   program's arguments (empty: none)
    std::string open_name;               //   and its name as given
    bool encoding_given = false;
    host_encoding encoding = host_encoding::utf8;
    bool help = false;
    bool version = false;
    bool watch = false;  // --watch: start afresh when the model file changes
    unsigned scale = 0;  // --scale: the window's first size; 0 to fit the screen
};

// Takes the host's arguments out of argv, keeping argv[0] and the order of
// the rest; each is also kept in host_args as given (but --open), for a
// restart. "--" alone ends the host options and goes too. The file of
// --open becomes argument 1. False with the reason in error for an option
// that is bad or unknown. own_option, when not null, is asked about every
// long option the host does not know first.
bool host_take_options(int* argc, char** argv, host_options* options, std::vector<std::string>* host_args,
                       std::string* error, bool (*own_option)(const char* arg, const char** error) = nullptr);
