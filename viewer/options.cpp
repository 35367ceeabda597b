// Program entry of the viewer and its command line: the banner, the scan of
// the arguments for options, which set the view settings, and the hand-over
// to the start-up sequence.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/names.h"
#include "host/utf8.h"
#include "manual/moxelfx_help.h"
#include "base/wrap.h"
#include "viewer/settings.h"
#include "viewer/viewer.h"

// The program's part of --help, made with the manual page from docs/man/moxelfx.txt.
const char* const moxelfx_usage = moxelfx_help_text;

// The value text of one option: 49 characters and the terminating 0.
constexpr size_t OPTION_VALUE_SIZE = 50;

// Decimal digits to a 16-bit value that wraps; false at the first non-digit.
static bool digits_to_int(const char* text, uint16_t* value) {
    uint16_t v = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
        v = static_cast<uint16_t>(v * 10u + static_cast<unsigned>(*text - '0'));
    }
    *value = v;
    return true;
}

int16_t parse_int(const char* text) {
    const bool negative = text[0] == '-';
    uint16_t value = 0;
    if (!digits_to_int(negative ? text + 1 : text, &value)) return -1;
    return negative ? low16(-static_cast<int32_t>(value)) : low16(value);
}

void option_value(char* buffer, const char* text) {
    // text starts at the option letter; the value is what follows it. The
    // copy is cut to the buffer, though parse_option never passes a longer one.
    size_t n = 0;
    for (const char* p = text + 1; *p != '\0' && n < OPTION_VALUE_SIZE - 1; ++p) buffer[n++] = *p;
    buffer[n] = '\0';
}

static char fold_letter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The number after the option letter, or false (with "Option error.") when
// the value text does not fit the option value buffer.
static bool option_number(const char* text, int16_t* number) {
    if (std::strlen(text + 2) > OPTION_VALUE_SIZE - 1) {
        std::printf("Option error.\n");
        return false;
    }
    char value[OPTION_VALUE_SIZE];
    option_value(value, text + 1);
    *number = parse_int(value);
    return true;
}

int parse_option(const char* text) {
    const char letter = fold_letter(text[1]);
    int16_t number = 0;
    switch (letter) {
        case '?':
            std::printf("%s", "");  // the help text is empty
            host_exit(0);
        case 'w': wire_mode = 1; break;
        case 'b':
            if (option_number(text, &number)) zoom = static_cast<uint16_t>(number);
            break;
        case 'c':
            if (option_number(text, &number)) {
                background_shade = number;
                background_chosen = true;
            }
            break;
        case 'x':
            if (option_number(text, &number)) x_angle = number;
            break;
        case 'y':
            if (option_number(text, &number)) y_angle = number;
            break;
        case 'z':
            if (option_number(text, &number)) z_angle = number;
            break;
        default: std::printf("Option error.\n"); break;
    }
    return 0;
}

// The axes --up takes: a sign (or none, for +) and x, y or z.
static bool up_axis_name(const char* value) {
    const char* axis = (value[0] == '+' || value[0] == '-') ? value + 1 : value;
    return (axis[0] == 'x' || axis[0] == 'y' || axis[0] == 'z') && axis[1] == '\0';
}

bool moxelfx_own_option(const char* arg, const char** error) {
    if (std::strcmp(arg, "--mesh-view") == 0) {
        mesh_view = true;
        return true;
    }
    if (std::strncmp(arg, "--up=", 5) == 0) {
        static std::string reason;
        if (!up_axis_name(arg + 5)) {
            reason = "--up needs one of +x, -x, +y, -y, +z, -z, not '" + host_shown_name(arg + 5) + "'";
            *error = reason.c_str();
        }
        up_axis = arg + 5;
        return true;
    }
    if (std::strcmp(arg, "--up") == 0) {
        *error = "--up needs a value: --up=...";
        return true;
    }
    return false;
}

// An argument that starts like an option but names a file or folder that
// exists is a file name: every full path starts with "/".
static bool is_option(const char* arg) { return (arg[0] == '-' || arg[0] == '/') && !host_names_existing(arg); }

void moxelfx_main(int argc, char** argv) {
    std::printf("\nMOXEL ver1.0 (c) the moxel port\n\n");
    for (int i = 1; i < argc; ++i) {
        if (is_option(argv[i])) parse_option(argv[i]);
    }
    viewer_startup(argc, argv);
}
