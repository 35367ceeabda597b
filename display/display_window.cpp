// The window: display memory shown through SDL with every pixel twice as tall
// as wide, keys typed from SDL's key and text events, the mouse handed to the
// host's pointer, the host's window keys (full screen, saving the picture),
// file drops and --watch.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "display/display.h"
#include "display/picture.h"
#include "pictures/png.h"
#include "display/window_keys.h"
#include "host/host.h"
#include "host/keyboard.h"
#include "host/pointer.h"
#include "host/utf8.h"
#include "host/vram.h"

namespace {

constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHT = 240;
constexpr int LOGICAL_HEIGHT = 480;  // each display row shown twice
constexpr int LARGEST_FIRST_SCALE = 2;
constexpr Uint32 NOTICE_MS = 5000;  // a refused drop's reason stays this long in the title

struct window_state {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;  // the last picture, expanded to ARGB
    const uint8_t* vram = nullptr;   // display memory of the last picture
    const char* program = "";
    bool fullscreen = false;
    bool closed = false;  // the user closed the window
    bool needs_repaint = false;
    bool left_alt_pressed = false;     // with the last key press
    std::string title;                 // the usual title, UTF-8
    Uint32 notice_until = 0;           // SDL ticks when a notice in the title goes; 0: none
    bool button_held = false;          // a drag of the mouse is on
    int pointer_x = 0, pointer_y = 0;  // where it was last, in picture pixels
    Uint32 watch_event = 0;            // --watch: the event the watcher thread sends; 0: none
    int watch_stop[2] = {-1, -1};      // a pipe that ends the watcher thread
    std::thread* watcher = nullptr;
};

// Constant-initialised: a program may run before dynamic initialisation ends.
constinit window_state win;

void report(bool quiet, const char* what) {
    if (quiet) return;
    std::fprintf(stderr, "%s: cannot open a window: %s: %s\n", host_program_name(), what, SDL_GetError());
}

// --scale's multiple of 640 x 480, else the largest, up to twice, that fits
// the screen.
int first_scale() {
    if (host_display_scale() != 0) return static_cast<int>(host_display_scale());
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) return 1;
    int scale = std::min(bounds.w / PICTURE_WIDTH, bounds.h / LOGICAL_HEIGHT);
    return std::clamp(scale, 1, LARGEST_FIRST_SCALE);
}

// A file name is whatever bytes the file system holds; the title must be
// UTF-8 and should hold no control characters, so the name shows as the
// messages on standard error show it, with escapes for both.
std::string window_title(const char* program, const char* title_file) {
    std::string title = program;
    if (title_file != nullptr) title += " - " + host_shown_name(title_file);
    return title;
}

// The drivers SDL would try by itself, less those that show nothing: the
// offscreen and dummy drivers, and evdev, which only reads input devices.
bool shows_a_window(const char* driver) {
    return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
           std::strcmp(driver, "evdev") != 0;
}

// Why a driver cannot work in this environment, as far as it shows; empty
// when it is worth trying. (Wayland's library complains on standard error
// when it has no runtime folder to look in.)
std::string cannot_work(const char* driver) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (std::strcmp(driver, "x11") == 0 && (display == nullptr || *display == '\0')) {
        return "DISPLAY is not set";
    }
    if (std::strcmp(driver, "wayland") == 0 && (runtime == nullptr || *runtime == '\0') &&
        (wayland == nullptr || *wayland != '/')) {
        return "XDG_RUNTIME_DIR is not set";
    }
    return "";
}

// SDL's video, on the driver named in SDL_VIDEODRIVER when the user set one,
// else on the first driver that shows a real window. On failure, why, with
// the error of each driver tried.
bool start_video(std::string* why) {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0') {
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        *why = std::string("SDL_VIDEODRIVER=") + chosen + ": " + SDL_GetError();
        return false;
    }
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const char* driver = SDL_GetVideoDriver(i);
        if (driver == nullptr || !shows_a_window(driver)) continue;
        const std::string unusable = cannot_work(driver);
        if (unusable.empty()) {
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
            if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        }
        std::string error = unusable.empty() ? SDL_GetError() : unusable;
        if (unusable.empty() && std::strcmp(driver, "x11") == 0) {
            error = std::string("no X server answers at DISPLAY=") + std::getenv("DISPLAY");
        }
        *why += std::string(why->empty() ? "" : "; ") + driver + ": " + error;
        SDL_Quit();
    }
    if (why->empty()) *why = "SDL has no video driver that shows a window";
    return false;
}

// Xlib calls this when the connection to the X server breaks; it must not
// return. SDL cannot be shut down over a dead connection (it would wait on it
// for ever), so the host ends the program without closing the window.
int on_lost_x_connection(Display*) {
    std::fprintf(stderr, "%s: the connection to the X server was lost\n", host_program_name());
    host_end_without_display(2);
}

void watch_x_connection() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(win.window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        XSetIOErrorHandler(on_lost_x_connection);
    }
}

bool make_renderer(bool quiet) {
    win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (win.renderer == nullptr) win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
    if (win.renderer == nullptr) {
        report(quiet, "no renderer");
        return false;
    }
    SDL_RenderSetLogicalSize(win.renderer, PICTURE_WIDTH, LOGICAL_HEIGHT);
    SDL_RenderSetIntegerScale(win.renderer, SDL_TRUE);
    win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, PICTURE_WIDTH,
                                    PICTURE_HEIGHT);
    if (win.texture == nullptr) {
        report(quiet, "no texture");
        return false;
    }
    return true;
}

// --watch: a thread sleeps in poll on the watch and sends the window an
// event when the model file has changed; the window's own thread loads it.
void watch_in_thread(int watch_fd, int stop_fd, Uint32 event_type) {
    for (;;) {
        pollfd fds[2] = {{watch_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (!host_watch_changed()) continue;
        SDL_Event event{};
        event.type = event_type;
        SDL_PushEvent(&event);
    }
}

void start_watcher() {
    const int fd = host_watch_fd();
    if (fd < 0 || pipe2(win.watch_stop, O_CLOEXEC) != 0) return;
    win.watch_event = SDL_RegisterEvents(1);
    if (win.watch_event == static_cast<Uint32>(-1)) {
        win.watch_event = 0;
        return;
    }
    win.watcher = new std::thread(watch_in_thread, fd, win.watch_stop[0], win.watch_event);
}

void stop_watcher() {
    if (win.watcher != nullptr) {
        const char byte = 's';
        [[maybe_unused]] const ssize_t n = write(win.watch_stop[1], &byte, 1);
        win.watcher->join();
        delete win.watcher;
        win.watcher = nullptr;
    }
    for (int& fd : win.watch_stop) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void window_close() {
    stop_watcher();
    SDL_StopTextInput();
    if (win.texture != nullptr) SDL_DestroyTexture(win.texture);
    if (win.renderer != nullptr) SDL_DestroyRenderer(win.renderer);
    if (win.window != nullptr) SDL_DestroyWindow(win.window);
    SDL_Quit();
    win = window_state{};
}

bool window_open(const char* program, const char* title_file, bool quiet) {
    win = window_state{};
    win.program = program;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    std::string why;
    if (!start_video(&why)) {
        if (!quiet) std::fprintf(stderr, "%s: cannot open a window: %s\n", host_program_name(), why.c_str());
        SDL_Quit();
        return false;
    }
    const int scale = first_scale();
    win.title = window_title(program, title_file);
    win.window = SDL_CreateWindow(win.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  PICTURE_WIDTH * scale, LOGICAL_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
    if (win.window == nullptr) {
        report(quiet, "no window");
        window_close();
        return false;
    }
    watch_x_connection();
    SDL_SetWindowMinimumSize(win.window, PICTURE_WIDTH, LOGICAL_HEIGHT);
    if (!make_renderer(quiet)) {
        window_close();
        return false;
    }
    SDL_StartTextInput();
    return true;
}

// Every pixel into one opaque ARGB word of the texture.
void expand_picture(const uint8_t* vram) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(win.texture, nullptr, &pixels, &pitch) != 0) return;
    const uint32_t* palette = host_display_palette();
    uint32_t opaque[4];
    for (unsigned i = 0; i < 4; i++) opaque[i] = 0xFF000000u | palette[i];
    for (int y = 0; y < PICTURE_HEIGHT; y++) {
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        display_row_colours(vram + y * VRAM_STRIDE, opaque, out);
    }
    SDL_UnlockTexture(win.texture);
}

void repaint() {
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(win.renderer);
    const SDL_Rect whole = {0, 0, PICTURE_WIDTH, LOGICAL_HEIGHT};
    SDL_RenderCopy(win.renderer, win.texture, nullptr, &whole);
    SDL_RenderPresent(win.renderer);
}

void window_present(const uint8_t* vram) {
    // The host starts its watch once the display is open, so the thread
    // starts at the first picture.
    if (win.watcher == nullptr && win.watch_stop[0] < 0) start_watcher();
    win.vram = vram;
    expand_picture(vram);
    repaint();
    SDL_PumpEvents();
}

// F12: PROGRAM-0001.png, PROGRAM-0002.png, ... in the current folder, never
// over a file that is there. A picture that cannot be written is named on
// standard error and makes the run's status the host's.
void save_picture() {
    if (win.vram == nullptr) return;
    std::string name;
    if (png_write_display_numbered(win.program, win.vram, &name)) {
        std::fprintf(stderr, "%s: picture saved as %s\n", host_program_name(), name.c_str());
    } else {
        host_note_write_failure();
    }
}

void toggle_fullscreen() {
    win.fullscreen = !win.fullscreen;
    SDL_SetWindowFullscreen(win.window, win.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    win.needs_repaint = true;
}

// A key press (or its repeat): typed for the program, or one of the window's own.
void window_key_down(const SDL_KeyboardEvent& key) {
    const window_key_result result = window_key(key.keysym.sym, key.keysym.mod);
    switch (result.action) {
        case window_key_action::type: kbd_type(result.word); break;
        case window_key_action::toggle_fullscreen:
            if (key.repeat == 0) toggle_fullscreen();
            break;
        case window_key_action::save_picture:
            if (key.repeat == 0) save_picture();
            break;
        case window_key_action::none: break;
    }
}

void handle_window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: win.closed = true; break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: win.needs_repaint = true; break;
        default: break;
    }
}

// A refused file's reason in the title a while; the model stays on screen.
void show_notice(const char* reason) {
    const std::string notice = win.title + " - " + utf8_with_replacements(reason);
    SDL_SetWindowTitle(win.window, notice.c_str());
    win.notice_until = SDL_GetTicks() + NOTICE_MS;
    if (win.notice_until == 0) win.notice_until = 1;
}

// A dropped file the program shows starts it afresh and does not return; one
// it refuses leaves the model on screen and its reason in the title a while.
void drop_file(const char* path) {
    const char* reason = host_open_dropped_file(path);
    if (reason != nullptr) show_notice(reason);
}

// --watch: the same for the model file changed on disk.
void reload_watched_file() {
    const char* reason = host_watch_reload(false);
    if (reason != nullptr) show_notice(reason);
}

bool shift_held() { return (SDL_GetModState() & KMOD_SHIFT) != 0; }

// The mouse goes to the host's pointer, which types key words or gathers the
// motion for the program. Positions are in the 640 x 480 of the picture (the
// renderer's logical size), whatever the window's size. Every button starts
// a drag afresh, and any button let go ends it.
void pointer_button_down(int x, int y) {
    win.button_held = true;
    win.pointer_x = x;
    win.pointer_y = y;
    host_pointer_press();
}

void pointer_motion(int x, int y) {
    if (!win.button_held) return;
    const int dx = x - win.pointer_x, dy = y - win.pointer_y;
    win.pointer_x = x;
    win.pointer_y = y;
    host_pointer_drag(dx, dy, shift_held());
}

// SDL gathers the parts of a notch that smooth wheels and touchpads give
// (preciseY) into whole notches in y.
void pointer_wheel(const SDL_MouseWheelEvent& wheel) {
    host_pointer_wheel(wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y);
}

// Waits for the next event, or only until a notice in the title is due to
// go; false when the notice went first.
bool next_event(SDL_Event* event) {
    if (win.notice_until == 0) return SDL_WaitEvent(event) != 0;
    const Sint32 left = static_cast<Sint32>(win.notice_until - SDL_GetTicks());
    if (left > 0 && SDL_WaitEventTimeout(event, left) != 0) return true;
    if (static_cast<Sint32>(win.notice_until - SDL_GetTicks()) > 0) return false;
    win.notice_until = 0;
    SDL_SetWindowTitle(win.window, win.title.c_str());
    return false;
}

void handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: win.closed = true; break;
        case SDL_WINDOWEVENT: handle_window_event(event.window); break;
        case SDL_KEYDOWN:
            win.left_alt_pressed = (event.key.keysym.mod & KMOD_LALT) != 0;
            window_key_down(event.key);
            break;
        case SDL_TEXTINPUT:
            // Left Alt with a letter gives no character on a PC; right Alt may be
            // AltGr, which types characters of its own. The text follows the
            // key press it comes from.
            if (win.left_alt_pressed) break;
            for (const uint16_t word : window_text_words(event.text.text)) kbd_type(word);
            break;
        case SDL_DROPFILE:
            drop_file(event.drop.file);
            SDL_free(event.drop.file);
            break;
        case SDL_MOUSEBUTTONDOWN: pointer_button_down(event.button.x, event.button.y); break;
        case SDL_MOUSEBUTTONUP: win.button_held = false; break;
        case SDL_MOUSEMOTION: pointer_motion(event.motion.x, event.motion.y); break;
        case SDL_MOUSEWHEEL: pointer_wheel(event.wheel); break;
        default:
            if (win.watch_event != 0 && event.type == win.watch_event) reload_watched_file();
            break;
    }
}

// Sleeps in SDL_WaitEvent; every event that is waiting is handled before a
// key is given to the program, so keys held or typed meanwhile are all in the
// buffer for the program's flush.
bool window_wait_input() {
    while (!win.closed) {
        SDL_Event event;
        const bool had_notice = win.notice_until != 0;
        if (!next_event(&event)) {
            if (had_notice) continue;
            std::fprintf(stderr, "%s: window: %s\n", host_program_name(), SDL_GetError());
            return false;
        }
        handle_event(event);
        while (SDL_PollEvent(&event) != 0) handle_event(event);
        if (win.needs_repaint) {
            win.needs_repaint = false;
            repaint();
        }
        if (!kbd_empty()) return true;
    }
    return false;
}

}  // namespace

const host_display display_window = {"window", window_open, window_present, window_wait_input, window_close};
