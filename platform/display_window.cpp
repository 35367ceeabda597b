// The window: display memory shown through SDL with every pixel twice as tall
// as wide, keys typed from SDL's key and text events, and the host's window
// keys (full screen, saving the picture) and file drops.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/display.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/png.h"
#include "platform/vram.h"
#include "platform/window_keys.h"

namespace {

constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHT = 240;
constexpr int LOGICAL_HEIGHT = 480;   // each display row shown twice
constexpr int LARGEST_FIRST_SCALE = 2;

struct window_state {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;   // the last picture, expanded to ARGB
    const uint8_t* vram = nullptr;    // display memory of the last picture
    const char* program = "";
    bool fullscreen = false;
    bool closed = false;              // the user closed the window
    bool needs_repaint = false;
    bool left_alt_pressed = false;    // with the last key press
};

// Constant-initialised: a program may run before dynamic initialisation ends.
constinit window_state win;

void report(bool quiet, const char* what) {
    if (quiet) return;
    std::fprintf(stderr, "%s: cannot open a window: %s: %s\n", host_program_name(), what,
                 SDL_GetError());
}

// The largest whole multiple of 640 x 480, up to twice, that fits the screen.
int first_scale() {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) return 1;
    int scale = std::min(bounds.w / PICTURE_WIDTH, bounds.h / LOGICAL_HEIGHT);
    return std::clamp(scale, 1, LARGEST_FIRST_SCALE);
}

std::string window_title(const char* program, const char* title_file) {
    std::string title = program;
    if (title_file != nullptr) title += std::string(" - ") + title_file;
    return title;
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
    win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, PICTURE_WIDTH, PICTURE_HEIGHT);
    if (win.texture == nullptr) {
        report(quiet, "no texture");
        return false;
    }
    return true;
}

void window_close() {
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
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        report(quiet, "no video");
        SDL_Quit();
        return false;
    }
    const int scale = first_scale();
    win.window = SDL_CreateWindow(window_title(program, title_file).c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, PICTURE_WIDTH * scale,
                                  LOGICAL_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
    if (win.window == nullptr) {
        report(quiet, "no window");
        window_close();
        return false;
    }
    SDL_SetWindowMinimumSize(win.window, PICTURE_WIDTH, LOGICAL_HEIGHT);
    if (!make_renderer(quiet)) {
        window_close();
        return false;
    }
    SDL_StartTextInput();
    return true;
}

// Two bits per pixel, leftmost pixel in the low pair, into one ARGB word each.
void expand_picture(const uint8_t* vram) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(win.texture, nullptr, &pixels, &pitch) != 0) return;
    const uint32_t* palette = host_display_palette();
    for (int y = 0; y < PICTURE_HEIGHT; y++) {
        const uint8_t* row = vram + y * VRAM_STRIDE;
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        for (unsigned i = 0; i < VRAM_VISIBLE_BYTES; i++) {
            for (unsigned p = 0; p < 4; p++) {
                *out++ = 0xFF000000u | palette[(row[i] >> (2 * p)) & 3u];
            }
        }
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

void handle_key(const SDL_KeyboardEvent& key) {
    const window_key_result result = window_key(key.keysym.sym, key.keysym.mod);
    switch (result.action) {
    case window_key_action::type:
        kbd_type(result.word);
        break;
    case window_key_action::toggle_fullscreen:
        if (key.repeat == 0) toggle_fullscreen();
        break;
    case window_key_action::save_picture:
        if (key.repeat == 0) save_picture();
        break;
    case window_key_action::none:
        break;
    }
}

void handle_window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        win.closed = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        win.needs_repaint = true;
        break;
    default:
        break;
    }
}

void handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        win.closed = true;
        break;
    case SDL_WINDOWEVENT:
        handle_window_event(event.window);
        break;
    case SDL_KEYDOWN:
        win.left_alt_pressed = (event.key.keysym.mod & KMOD_LALT) != 0;
        handle_key(event.key);
        break;
    case SDL_TEXTINPUT:
        // Left Alt with a letter gives no character on a PC; right Alt may be
        // AltGr, which types characters of its own. The text follows the
        // key press it comes from.
        if (win.left_alt_pressed) break;
        for (const uint16_t word : window_text_words(event.text.text)) kbd_type(word);
        break;
    case SDL_DROPFILE:
        host_open_dropped_file(event.drop.file);  // returns only for a program that takes no file
        SDL_free(event.drop.file);
        break;
    default:
        break;
    }
}

// Sleeps in SDL_WaitEvent; every event that is waiting is handled before a
// key is given to the program, so keys held or typed meanwhile are all in the
// buffer for the program's flush.
bool window_wait_input() {
    while (!win.closed) {
        SDL_Event event;
        if (SDL_WaitEvent(&event) == 0) {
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

const host_display display_window = {"window", window_open, window_present, window_wait_input,
                                     window_close};
