// The host's options, parsed: the display, the palette, the key script,
// the pictures to write, the encoding, the file to open and the window's
// size.
#include "host/options.h"

#include <cstring>
#include <strings.h>

#include "host/keyboard.h"
#include "host/names.h"
#include "host/utf8.h"

namespace {

// Every display by its --display name.
#ifdef __EMSCRIPTEN__
const host_display* const display_table[] = {&display_none, &display_browser};
#else
const host_display* const display_table[] = {&display_none, &display_window, &display_terminal};
#endif

// Pixel values 0..3: the greys of the PNG pictures, or a greenish tint like
// the liquid crystal panels of the time.
constexpr const uint32_t* grey_palette = DISPLAY_GREYS;
constexpr uint32_t lcd_palette[4] = {0xC6D2A0, 0x8A9870, 0x4F5C42, 0x1C241C};

// The value of "--name=value", or null when arg is some other option.
const char* host_option_value(const char* arg, const char* name) {
    const size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0 || arg[length] != '=') return nullptr;
    return arg + length + 1;
}

bool parse_display(const char* value, host_options* options, std::string* error) {
    for (const host_display* display : display_table) {
        if (std::strcmp(value, display->name) != 0) continue;
        options->display = display;
        return true;
    }
    *error = "unknown display '" + host_shown_name(value) + "' for --display (window, terminal, none)";
    return false;
}

bool parse_palette(const char* value, host_options* options, std::string* error) {
    if (std::strcmp(value, "grey") == 0) {
        options->palette = grey_palette;
    } else if (std::strcmp(value, "lcd") == 0) {
        options->palette = lcd_palette;
    } else {
        *error = "unknown palette '" + host_shown_name(value) + "' for --palette (grey, lcd)";
        return false;
    }
    return true;
}

// The most times one name of --keys may repeat a key ("Right*36").
constexpr unsigned MOST_KEY_REPEATS = 10000;

// "NAME*COUNT": takes the count off the name. The last '*' counts, and only
// after a key name, so "*" alone is the key '*' and "**3" types it 3 times.
bool take_repeat_count(std::string* name, unsigned* count, std::string* error) {
    *count = 1;
    const size_t star = name->rfind('*');
    if (star == std::string::npos || star == 0) return true;
    const std::string digits = name->substr(star + 1);
    bool ok = !digits.empty() && digits.size() <= 5;
    for (const char c : digits) ok = ok && c >= '0' && c <= '9';
    const unsigned value = ok ? static_cast<unsigned>(std::strtoul(digits.c_str(), nullptr, 10)) : 0;
    if (value == 0 || value > MOST_KEY_REPEATS) {
        *error = "repeat count '" + host_shown_name(digits) + "' of " + host_shown_name(name->substr(0, star)) +
                 " in --keys is not a whole number from 1 to " + std::to_string(MOST_KEY_REPEATS);
        return false;
    }
    name->resize(star);
    *count = value;
    return true;
}

// Why an entry of --keys is refused.
std::string script_entry_error(const std::string& name) {
    if (name.empty()) return "empty key name in --keys";
    const std::string form = kbd_pointer_entry_form(name.c_str());
    if (form.empty()) return "unknown key name '" + host_shown_name(name) + "' in --keys";
    return "bad pointer entry '" + host_shown_name(name) + "' in --keys: it takes " + form;
}

// A comma-separated list of key names and pointer entries, each maybe with
// a repeat count; an empty list types nothing.
bool parse_keys(const char* value, host_options* options, std::string* error) {
    if (*value == '\0') return true;
    const std::string list = value;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const size_t length = comma == std::string::npos ? comma : comma - start;
        std::string name = list.substr(start, length);
        unsigned count = 1;
        if (!take_repeat_count(&name, &count, error)) return false;
        kbd_script_entry entry;
        if (!kbd_parse_script_entry(name.c_str(), &entry)) {
            *error = script_entry_error(name);
            return false;
        }
        options->keys.insert(options->keys.end(), count, entry);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

bool parse_encoding(const char* value, host_options* options, std::string* error) {
    if (strcasecmp(value, "utf8") == 0 || strcasecmp(value, "utf-8") == 0) {
        options->encoding = host_encoding::utf8;
    } else if (strcasecmp(value, "sjis") == 0) {
        options->encoding = host_encoding::sjis;
    } else {
        *error = "unknown character set '" + host_shown_name(value) + "' for --encoding (utf8, sjis)";
        return false;
    }
    options->encoding_given = true;
    return true;
}

bool parse_path(const char* value, const char* option, std::string* path, std::string* error) {
    if (*value == '\0') {
        *error = std::string(option) + " needs a name after '='";
        return false;
    }
    *path = value;
    return true;
}

// A whole number from 1 to 8192 at *text, which moves past its digits.
bool parse_side(const char** text, uint32_t* side) {
    const char* p = *text;
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        if (value > 8192) return false;
    }
    if (p == *text || value == 0) return false;
    *side = value;
    *text = p;
    return true;
}

// "W,H": the --output picture is scaled to fit W x H.
bool parse_resolution(const char* value, host_options* options, std::string* error) {
    const char* p = value;
    const bool ok =
        parse_side(&p, &options->output_width) && *p++ == ',' && parse_side(&p, &options->output_height) && *p == '\0';
    if (!ok) {
        *error = "--resolution needs WIDTH,HEIGHT, whole numbers from 1 to 8192, not '" + host_shown_name(value) + "'";
    }
    return ok;
}

// A whole number from 1 to 8: the window opens at that many times 640 x 480.
bool parse_scale(const char* value, host_options* options, std::string* error) {
    if (value[0] >= '1' && value[0] <= '8' && value[1] == '\0') {
        options->scale = static_cast<unsigned>(value[0] - '0');
        return true;
    }
    *error = "--scale needs a whole number from 1 to 8, not '" + host_shown_name(value) + "'";
    return false;
}

// One argument that starts with "--" (but is not "--" alone).
bool parse_host_option(const char* arg, host_options* options, std::string* error) {
    if (std::strcmp(arg, "--help") == 0) return options->help = true;
    if (std::strcmp(arg, "--watch") == 0) return options->watch = true;
    if (const char* v = host_option_value(arg, "--scale")) return parse_scale(v, options, error);
    if (std::strcmp(arg, "--version") == 0) return options->version = true;
    if (const char* v = host_option_value(arg, "--display")) return parse_display(v, options, error);
    if (const char* v = host_option_value(arg, "--keys")) return parse_keys(v, options, error);
    if (const char* v = host_option_value(arg, "--record")) {
        const size_t length = std::strlen(v);
        const bool gif = length >= 4 && strcasecmp(v + length - 4, ".gif") == 0;
        return parse_path(v, "--record", gif ? &options->record_gif : &options->record_dir, error);
    }
    if (const char* v = host_option_value(arg, "--output")) {
        return parse_path(v, "--output", &options->output_file, error);
    }
    if (const char* v = host_option_value(arg, "--encoding")) return parse_encoding(v, options, error);
    if (const char* v = host_option_value(arg, "--palette")) return parse_palette(v, options, error);
    if (const char* v = host_option_value(arg, "--resolution")) return parse_resolution(v, options, error);
    if (const char* v = host_option_value(arg, "--open")) {
        options->open_given = true;
        options->open_file = v;  // empty: a launcher had no file to give
        return true;
    }
    for (const char* name : {"--display", "--keys", "--record", "--output", "--encoding", "--palette", "--resolution",
                             "--open", "--scale"}) {
        if (std::strcmp(arg, name) == 0) {
            *error = std::string(name) + " needs a value: " + name + "=...";
            return false;
        }
    }
    *error = "unknown host option " + host_shown_name(arg);
    return false;
}

// The program's own long option, or else the host's.
bool parse_long_option(const char* arg, host_options* options, std::string* error,
                       bool (*own_option)(const char* arg, const char** error)) {
    const char* own_error = nullptr;
    if (own_option != nullptr && own_option(arg, &own_error)) {
        if (own_error != nullptr) *error = own_error;
        return own_error == nullptr;
    }
    return parse_host_option(arg, options, error);
}

}  // namespace

bool host_take_options(int* argc, char** argv, host_options* options, std::vector<std::string>* host_args,
                       std::string* error, bool (*own_option)(const char* arg, const char** error)) {
    int kept = 1;
    bool host_part = true;
    for (int i = 1; i < *argc; i++) {
        const char* arg = argv[i];
        if (host_part && std::strcmp(arg, "--") == 0) {
            host_part = false;
        } else if (host_part && std::strncmp(arg, "--", 2) == 0) {
            if (!parse_long_option(arg, options, error, own_option)) return false;
            // A restart on a dropped file gets that file instead of --open's.
            if (host_option_value(arg, "--open") == nullptr) host_args->push_back(arg);
        } else {
            argv[kept++] = argv[i];
        }
    }
    // --open's argument took a place, so there is room for its file.
    if (options->open_given && !options->open_file.empty()) {
        const std::string given = options->open_file;
        options->open_name = given;
        options->open_file = host_argument_name(given.c_str());
        if (options->open_file[0] == '/') {
            *error = "cannot name " + host_shown_name(given) + " from the current folder for --open";
            return false;
        }
        for (int i = kept; i > 1; i--) argv[i] = argv[i - 1];
        argv[1] = options->open_file.data();
        kept++;
    }
    argv[kept] = nullptr;
    *argc = kept;
    return true;
}
