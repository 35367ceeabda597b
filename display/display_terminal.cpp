// The terminal display: the picture drawn by chafa below whatever the program
// printed (pixel graphics where the terminal has them, else block symbols in
// the four greys), keys read in raw mode and decoded from the terminal's own
// strings, and the terminal put back on every way out.
#include <chafa.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/ending_signals.h"
#include "display/display.h"
#include "display/picture.h"
#include "host/host.h"
#include "host/keyboard.h"
#include "display/terminal_graphics.h"
#include "display/terminal_keys.h"
#include "files/file_output.h"
#include "host/vram.h"

extern char** environ;

namespace {

constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHT = 240;
constexpr int SHOWN_HEIGHT = 480;       // each display row shown twice
constexpr int LONE_ESCAPE_MS = 50;      // Escape alone: nothing follows within this time
constexpr int GUESSED_CELL_WIDTH = 10;  // when the terminal does not tell its cell size
constexpr int GUESSED_CELL_HEIGHT = 20;
constexpr int ANSWER_MS = 500;  // the longest wait for the terminal's answer to a query
struct terminal_state {
    bool open = false;
    termios saved{};         // the modes to put back
    termios raw{};           // the modes while the display is open
    int wake[2] = {-1, -1};  // self-pipe: SIGWINCH wakes the wait
    struct sigaction old_actions[ENDING_SIGNAL_COUNT] {};
    struct sigaction old_winch {};
    struct sigaction old_stop {};
    struct sigaction old_continue {};
    std::vector<terminal_key_string> key_strings;
    std::string pending;  // bytes read but not decoded yet
    bool input_ended = false;
    ChafaTermInfo* term_info = nullptr;
    ChafaSymbolMap* symbols = nullptr;
    ChafaCanvasMode canvas_mode = CHAFA_CANVAS_MODE_TRUECOLOR;
    ChafaPixelMode pixel_mode = CHAFA_PIXEL_MODE_SYMBOLS;  // the best the terminal has
    std::vector<uint8_t> rgb;                              // the last picture, 640 x 240 RGB
    int rows = 0;                                          // text rows of the picture on screen; 0: none yet
    bool reloading = false;                                // --watch: the next run draws where this one did
};

// Constant-initialised: a program may run before dynamic initialisation ends.
constinit terminal_state term;

// Written by the signal handlers, so prepared beforehand: the text that ends
// any image or colour, puts the cursor below the picture and shows it.
char restore_text[96];
volatile size_t restore_length = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;  // back from a stop: a fresh picture below the shell's lines
volatile int wake_fd = -1;

void write_all(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void prepare_restore_text() {
    restore_length = 0;
    int n = 0;
    if (term.rows > 0) {
        n = std::snprintf(restore_text, sizeof restore_text,
                          "\x1b\\\x1b[0m\x1b"
                          "8\x1b[%dB\x1b[?25h",
                          term.rows);
    } else {
        n = std::snprintf(restore_text, sizeof restore_text, "\x1b\\\x1b[0m\x1b[?25h");
    }
    restore_length = static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof restore_text) - 1));
}

void put_terminal_back() {
    write_all(restore_text, restore_length);
    tcsetattr(STDIN_FILENO, TCSANOW, &term.saved);
}

// A signal that ends the program (any of base/ending_signals.h): put the
// terminal back and remove the scratch files of pictures being written,
// then end the way the signal ends a program (the handler was reset to the
// default, and the signal raised here is delivered when the handler
// returns; a fault happens again and is delivered then).
void on_ending_signal(int signal_number) {
    put_terminal_back();
    file_output_remove_scratch_files();
    raise(signal_number);
}

void wake_the_wait() {
    if (wake_fd >= 0) {
        const char byte = 'w';
        [[maybe_unused]] const ssize_t n = write(wake_fd, &byte, 1);
    }
}

void on_resize(int) {
    const int saved_errno = errno;
    resized = 1;
    wake_the_wait();
    errno = saved_errno;
}

// Ctrl+Z (SIGTSTP): the terminal goes back to the shell as it was, then the
// program stops the way SIGTSTP stops it; it goes on from here on SIGCONT.
void on_stop(int) {
    const int saved_errno = errno;
    put_terminal_back();
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &plain, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stopped here until SIGCONT
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    errno = saved_errno;
}

// SIGCONT, after Ctrl+Z or any other stop: raw mode again and, from the wait,
// the picture drawn afresh.
void on_continue(int) {
    const int saved_errno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &term.raw);
    write_all("\x1b[?25l", 6);
    continued = 1;
    wake_the_wait();
    errno = saved_errno;
}

void install_signals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < ENDING_SIGNAL_COUNT; i++) {
        sigaction(ending_signals[i], &action, &term.old_actions[i]);
        // A signal ignored from the start (nohup) stays ignored.
        if (term.old_actions[i].sa_handler == SIG_IGN) sigaction(ending_signals[i], &term.old_actions[i], nullptr);
    }
    action.sa_handler = on_resize;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &term.old_winch);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, &term.old_continue);
    action.sa_handler = on_stop;
    sigaction(SIGTSTP, &action, &term.old_stop);
    if (term.old_stop.sa_handler == SIG_IGN) sigaction(SIGTSTP, &term.old_stop, nullptr);
}

void restore_signals() {
    for (size_t i = 0; i < ENDING_SIGNAL_COUNT; i++) sigaction(ending_signals[i], &term.old_actions[i], nullptr);
    sigaction(SIGWINCH, &term.old_winch, nullptr);
    sigaction(SIGTSTP, &term.old_stop, nullptr);
    sigaction(SIGCONT, &term.old_continue, nullptr);
}

// Raw input: every key byte at once, no echo, Ctrl+S/Q/\ as keys; Ctrl+C
// still interrupts and Ctrl+Z still suspends. Output keeps its newline
// translation, so that what the program prints looks as usual.
bool enter_raw_mode() {
    termios raw = term.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    term.raw = raw;
    return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

// Asks the terminal for its primary device attributes; true when the answer
// lists sixel graphics. Keys typed meanwhile stay for the program; a
// terminal that does not answer costs ANSWER_MS once.
bool terminal_has_sixels() {
    write_all("\x1b[c", 3);
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ANSWER_MS);
    for (;;) {
        for (size_t at = got.find('\x1b'); at != std::string::npos; at = got.find('\x1b', at + 1)) {
            const int length = terminal_attributes_length(got.substr(at));
            if (length <= 0) continue;
            const std::string answer = got.substr(at, static_cast<size_t>(length));
            got.erase(at, static_cast<size_t>(length));
            term.pending += got;
            return terminal_attributes_have_sixels(answer);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd input = {STDIN_FILENO, POLLIN, 0};
        const int n = poll(&input, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char chunk[256];
        const ssize_t size = read(STDIN_FILENO, chunk, sizeof chunk);
        if (size < 0 && errno == EINTR) continue;
        if (size <= 0) break;
        got.append(chunk, static_cast<size_t>(size));
    }
    term.pending += got;
    return false;
}

ChafaPixelMode chafa_pixel_mode(terminal_graphics graphics) {
    switch (graphics) {
        case terminal_graphics::sixels: return CHAFA_PIXEL_MODE_SIXELS;
        case terminal_graphics::kitty: return CHAFA_PIXEL_MODE_KITTY;
        case terminal_graphics::iterm2: return CHAFA_PIXEL_MODE_ITERM2;
        case terminal_graphics::symbols: break;
    }
    return CHAFA_PIXEL_MODE_SYMBOLS;
}

const char* environment_value(const char* name) { return std::getenv(name); }

// Pixel graphics as the terminal says it can draw them (terminal_graphics.h),
// with the sequences for them where chafa's database does not know them for
// this terminal; colours as chafa's database knows the terminal.
void choose_modes() {
    ChafaTermDb* db = chafa_term_db_get_default();
    term.term_info = chafa_term_db_detect(db, environ);
    ChafaTermInfo* info = term.term_info;
    terminal_graphics_hint hint = terminal_graphics_from_environment(environment_value);
    if (!hint.known && terminal_has_sixels()) hint.graphics = terminal_graphics::sixels;
    term.pixel_mode = chafa_pixel_mode(hint.graphics);
    if (term.pixel_mode != CHAFA_PIXEL_MODE_SYMBOLS) {
        ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
        chafa_term_info_supplement(info, fallback);
        chafa_term_info_unref(fallback);
    }
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) {
        term.canvas_mode = CHAFA_CANVAS_MODE_TRUECOLOR;
    } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) {
        term.canvas_mode = CHAFA_CANVAS_MODE_INDEXED_240;
    } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16)) {
        term.canvas_mode = CHAFA_CANVAS_MODE_INDEXED_16;
    } else {
        term.canvas_mode = CHAFA_CANVAS_MODE_FGBG;
    }
    term.symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(term.symbols,
                                 static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
}

void release_chafa() {
    if (term.symbols != nullptr) chafa_symbol_map_unref(term.symbols);
    if (term.term_info != nullptr) chafa_term_info_unref(term.term_info);
    term.symbols = nullptr;
    term.term_info = nullptr;
}

void terminal_close() {
    if (!term.open) return;
    std::fflush(stdout);
    if (term.reloading && term.rows > 0) {
        // The picture goes; the run that takes over starts at its top.
        const char* clear = term.pixel_mode == CHAFA_PIXEL_MODE_KITTY ? "\x1b_Ga=d\x1b\\" : "";
        const std::string out = std::string("\x1b\\\x1b[0m") + clear +
                                "\x1b"
                                "8\x1b[J\x1b[?25h";
        write_all(out.data(), out.size());
    } else {
        write_all(restore_text, restore_length);
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &term.saved);
    restore_signals();
    wake_fd = -1;
    for (int& fd : term.wake) {
        if (fd >= 0) close(fd);
    }
    release_chafa();
    term = terminal_state{};
    restore_length = 0;
}

bool terminal_open(const char*, const char*, bool quiet) {
    term = terminal_state{};
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || tcgetattr(STDIN_FILENO, &term.saved) != 0) {
        if (!quiet) {
            std::fprintf(stderr, "%s: the terminal display needs a terminal on standard input and output\n",
                         host_program_name());
        }
        return false;
    }
    if (pipe2(term.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (!quiet) std::fprintf(stderr, "%s: terminal: no pipe\n", host_program_name());
        return false;
    }
    wake_fd = term.wake[1];
    term.key_strings = terminal_key_strings(nullptr);
    term.open = true;
    prepare_restore_text();
    install_signals();
    enter_raw_mode();
    choose_modes();  // may ask the terminal, whose answer comes in raw mode
    std::fflush(stdout);
    write_all("\x1b[?25l", 6);  // no cursor over the picture
    return true;
}

struct picture_geometry {
    int width;  // in text cells
    int height;
    int cell_width;  // in pixels
    int cell_height;
    ChafaPixelMode pixel_mode;
};

// The largest picture of the 2:1 pixel shape that fits the terminal with a
// row to spare for the cursor. Pixel graphics only where the terminal tells
// the size of its cells.
picture_geometry fit_picture() {
    winsize size{};
    ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
    const int columns = size.ws_col > 0 ? size.ws_col : 80;
    const int lines = size.ws_row > 0 ? size.ws_row : 24;
    picture_geometry g{columns, std::max(1, lines - 1), GUESSED_CELL_WIDTH, GUESSED_CELL_HEIGHT,
                       CHAFA_PIXEL_MODE_SYMBOLS};
    if (size.ws_xpixel >= columns && size.ws_ypixel >= lines) {
        g.cell_width = size.ws_xpixel / columns;
        g.cell_height = size.ws_ypixel / lines;
        g.pixel_mode = term.pixel_mode;
    }
    const float font_ratio = static_cast<float>(g.cell_width) / static_cast<float>(g.cell_height);
    chafa_calc_canvas_geometry(PICTURE_WIDTH, SHOWN_HEIGHT, &g.width, &g.height, font_ratio, TRUE, FALSE);
    g.width = std::clamp(g.width, 1, columns);
    g.height = std::clamp(g.height, 1, std::max(1, lines - 1));
    return g;
}

std::string render_picture(const picture_geometry& g) {
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, g.width, g.height);
    chafa_canvas_config_set_cell_geometry(config, g.cell_width, g.cell_height);
    chafa_canvas_config_set_pixel_mode(config, g.pixel_mode);
    chafa_canvas_config_set_canvas_mode(config, term.canvas_mode);
    chafa_canvas_config_set_symbol_map(config, term.symbols);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, term.rgb.data(), PICTURE_WIDTH, PICTURE_HEIGHT,
                                 PICTURE_WIDTH * 3);
    GString* text = chafa_canvas_print(canvas, term.term_info);
    std::string result(text->str, text->len);
    g_string_free(text, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    return result;
}

std::string cursor_move(int count, char direction) { return "\x1b[" + std::to_string(count) + direction; }

// Draws the last picture. The first time (or after a resize, over the old
// one) it makes room below the cursor and marks the picture's top left with
// the saved cursor position; every drawing starts there and leaves the
// cursor on the row below the picture.
void draw_picture(bool fresh_area) {
    const picture_geometry g = fit_picture();
    std::string out;
    if (term.rows == 0 || fresh_area) {
        if (term.rows > 0)
            out +=
                "\x1b"
                "8\x1b[J";
        out += "\r" + std::string(static_cast<size_t>(g.height), '\n') + cursor_move(g.height, 'A') +
               "\x1b"
               "7";
        term.rows = g.height;
        prepare_restore_text();
    } else {
        out +=
            "\x1b"
            "8";
    }
    if (g.pixel_mode == CHAFA_PIXEL_MODE_KITTY) out += "\x1b_Ga=d\x1b\\";  // the previous image goes
    out += render_picture(g);
    out +=
        "\x1b[0m\x1b"
        "8" +
        cursor_move(term.rows, 'B') + "\r\x1b[K";
    std::fflush(stdout);
    write_all(out.data(), out.size());
}

void terminal_present(const uint8_t* vram) {
    const uint32_t* palette = host_display_palette();
    term.rgb.resize(static_cast<size_t>(PICTURE_WIDTH) * PICTURE_HEIGHT * 3);
    uint8_t* out = term.rgb.data();
    uint32_t colours[PICTURE_WIDTH];
    for (int y = 0; y < PICTURE_HEIGHT; y++) {
        display_row_colours(vram + y * VRAM_STRIDE, palette, colours);
        for (const uint32_t colour : colours) {
            *out++ = static_cast<uint8_t>(colour >> 16);
            *out++ = static_cast<uint8_t>(colour >> 8);
            *out++ = static_cast<uint8_t>(colour);
        }
    }
    const bool fresh_area = resized != 0;
    resized = 0;
    draw_picture(fresh_area);
}

void read_input() {
    char chunk[512];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n > 0) {
        term.pending.append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        term.input_ended = true;
    }
}

bool input_within(int milliseconds) {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    int n = 0;
    do {
        n = poll(&input, 1, milliseconds);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

// Types every key in the bytes read so far. The start of a longer string
// waits a moment for the rest; what has not come by then is taken as it is.
void type_pending_keys() {
    while (!term.pending.empty()) {
        terminal_decoded key = terminal_decode(term.pending, true, term.key_strings);
        if (key.kind == terminal_input::incomplete) {
            if (!term.input_ended && input_within(LONE_ESCAPE_MS)) {
                read_input();
                continue;
            }
            key = terminal_decode(term.pending, false, term.key_strings);
        }
        if (key.length == 0) key.length = term.pending.size();
        if (key.kind == terminal_input::key) kbd_type(key.word);
        term.pending.erase(0, key.length);
    }
}

void drain_wake_pipe() {
    char bytes[64];
    while (read(term.wake[0], bytes, sizeof bytes) > 0) {}
}

// --watch refused the changed model file: its reason on the row below the
// picture, in one line that fits, until the next picture.
void show_notice(const char* reason) {
    winsize size{};
    ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
    const size_t columns = size.ws_col > 1 ? size.ws_col - 1u : 79u;
    const std::string name = std::string(host_program_name()) + ": ";
    std::string line = reason;
    if (line.rfind(name, 0) != 0) line = name + line;
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    if (line.size() > columns) line.resize(columns);
    const std::string out = "\r\x1b[K" + line + "\r";
    std::fflush(stdout);
    write_all(out.data(), out.size());
}

void reload_watched_file() {
    if (!host_watch_changed()) return;
    term.reloading = true;
    const char* reason = host_watch_reload(true);
    term.reloading = false;
    if (reason != nullptr) show_notice(reason);
}

// Sleeps in poll on the keyboard, the signal pipe and the watch of --watch;
// redraws after a resize.
bool terminal_wait_input() {
    for (;;) {
        type_pending_keys();
        if (!kbd_empty()) return true;
        if (term.input_ended) return false;
        const int watch = host_watch_fd();
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {term.wake[0], POLLIN, 0}, {watch, POLLIN, 0}};
        if (poll(fds, watch >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents != 0) drain_wake_pipe();
        if (continued != 0) {
            continued = 0;
            resized = 0;
            term.rows = 0;  // the shell has written below the old picture
            if (!term.rgb.empty()) draw_picture(true);
        }
        if (resized != 0) {
            resized = 0;
            if (!term.rgb.empty()) draw_picture(true);
        }
        if (fds[0].revents != 0) read_input();
        if (watch >= 0 && fds[2].revents != 0) reload_watched_file();
    }
}

}  // namespace

const host_display display_terminal = {"terminal", terminal_open, terminal_present, terminal_wait_input,
                                       terminal_close};
