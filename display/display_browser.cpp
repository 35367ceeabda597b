// The browser's display: display memory drawn onto the page's canvas with
// every pixel twice as tall as wide, keys typed from the canvas's keydown
// events, and each key wait handed back to the browser until a key comes.
//
// What the page gives and gets, on the module object of the run:
//   canvas      the canvas to draw on (640 x 480 backing pixels; the page
//               scales it by whole multiples, nearest neighbour); it takes
//               keys while it has the focus
//   onPresent() called after each new picture, before the key wait
//   endProgram() set by the display: ends a waiting program with status 0,
//               as closing its window would
//   pointerPress(), pointerDrag(dx, dy, shift), pointerWheel(notches)
//               set by the display while it is open: the page's mouse, in
//               pixels of the 640 x 480 picture and whole wheel notches (> 0
//               away from the user), for the host's pointer (host/pointer.h)
// The program's exit status reaches the page through the runtime's own
// onExit(status).
// The wait suspends the program (asyncify) on a promise that a key press
// resolves, so nothing runs while no key comes.
#include <emscripten.h>

#include <cstdio>

#include "display/browser_keys.h"
#include "display/display.h"
#include "host/host.h"
#include "host/keyboard.h"
#include "host/pointer.h"
#include "host/vram.h"

namespace {

constexpr int KEY_TEXT_SIZE = 64;

// The strings of the keydown event being handled, written by the listener.
struct browser_state {
    char key[KEY_TEXT_SIZE];
    char code[KEY_TEXT_SIZE];
};

constinit browser_state browser = {};

// The page's side is JavaScript, which the C++ formatter would break.
// clang-format off
EM_JS(int, canvas_available, (), { return Module['canvas'] ? 1 : 0; });

// The listener copies the event's strings into key and code and asks the
// program which word the key types and whether the page keeps the key.
EM_JS(void, listen_for_keys, (char* key, char* code, int size), {
    const canvas = Module['canvas'];
    const listener = (event) => {
        if (ABORT || event.isComposing) return;
        stringToUTF8(event.key || "", key, size);
        stringToUTF8(event.code || "", code, size);
        const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
                          (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);
        if (Module['_browser_key_down'](modifiers)) event.preventDefault();
    };
    canvas.addEventListener('keydown', listener);
    Module['browserStopKeys'] = () => canvas.removeEventListener('keydown', listener);
    // Whole numbers within reason, whatever the page passes.
    const whole = (value) => Math.max(-1000000, Math.min(1000000, Math.trunc(value) || 0));
    Module['pointerPress'] = () => { if (!ABORT) Module['_browser_pointer_press'](); };
    Module['pointerDrag'] = (dx, dy, shift) => {
        if (!ABORT) Module['_browser_pointer_drag'](whole(dx), whole(dy), shift ? 1 : 0);
    };
    Module['pointerWheel'] = (notches) => { if (!ABORT) Module['_browser_pointer_wheel'](whole(notches)); };
    Module['endProgram'] = () => {
        const wake = Module['browserWake'];
        Module['browserWake'] = null;
        if (wake) wake(0);
    };
});

EM_JS(void, stop_listening, (), {
    if (Module['browserStopKeys']) Module['browserStopKeys']();
    Module['browserStopKeys'] = null;
    Module['pointerPress'] = Module['pointerDrag'] = Module['pointerWheel'] = null;
});

// 240 rows of 256 bytes, 2 bits a pixel with the leftmost pixel in the low
// pair, into 640 x 480 RGBA pixels, each display row drawn twice. palette
// holds the colours of pixel values 0..3 as 0xRRGGBB.
EM_JS(void, draw_picture, (const uint8_t* vram, const uint32_t* palette), {
    const canvas = Module['canvas'];
    if (canvas.width !== 640) canvas.width = 640;
    if (canvas.height !== 480) canvas.height = 480;
    const context = canvas.getContext('2d');
    const image = context.createImageData(640, 480);
    const pixels = new Uint32Array(image.data.buffer);
    const colours = [];
    for (let i = 0; i < 4; i++) {
        const rgb = HEAPU32[(palette >> 2) + i];
        colours.push((0xFF000000 | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)) >>> 0);
    }
    for (let y = 0; y < 240; y++) {
        const row = vram + y * 256;
        const out = y * 2 * 640;
        for (let i = 0; i < 160; i++) {
            const byte = HEAPU8[row + i];
            pixels[out + 4 * i] = colours[byte & 3];
            pixels[out + 4 * i + 1] = colours[(byte >> 2) & 3];
            pixels[out + 4 * i + 2] = colours[(byte >> 4) & 3];
            pixels[out + 4 * i + 3] = colours[(byte >> 6) & 3];
        }
        pixels.copyWithin(out + 640, out, out + 640);
    }
    context.putImageData(image, 0, 0);
    if (Module['onPresent']) Module['onPresent']();
});

// Suspends the program until a key press (1) or endProgram (0).
EM_ASYNC_JS(int, wait_for_page, (), {
    return await new Promise((resolve) => { Module['browserWake'] = resolve; });
});

EM_JS(void, wake_program, (), {
    const wake = Module['browserWake'];
    Module['browserWake'] = null;
    if (wake) wake(1);
});
// clang-format on

bool browser_open(const char*, const char*, bool quiet) {
    if (!canvas_available()) {
        if (!quiet) std::fprintf(stderr, "%s: the page has no canvas to draw on\n", host_program_name());
        return false;
    }
    listen_for_keys(browser.key, browser.code, KEY_TEXT_SIZE);
    return true;
}

void browser_present(const uint8_t* vram) { draw_picture(vram, host_display_palette()); }

bool browser_wait_input() {
    while (kbd_empty()) {
        if (wait_for_page() == 0) return false;
    }
    return true;
}

void browser_close() { stop_listening(); }

}  // namespace

// Called by the listener for each keydown event on the canvas, while the
// program waits; returns whether the page's own action for the key is to be
// prevented.
extern "C" EMSCRIPTEN_KEEPALIVE int browser_key_down(unsigned modifiers) {
    const browser_key_result result = browser_key(browser.key, browser.code, modifiers);
    if (result.word != 0 && kbd_type(result.word)) wake_program();
    return result.claim ? 1 : 0;
}

// The page's mouse (pointerPress, pointerDrag, pointerWheel), while the
// display is open; the program wakes when it has something to take.
extern "C" EMSCRIPTEN_KEEPALIVE void browser_pointer_press() { host_pointer_press(); }

extern "C" EMSCRIPTEN_KEEPALIVE void browser_pointer_drag(int dx, int dy, int shift) {
    host_pointer_drag(dx, dy, shift != 0);
    if (!kbd_empty()) wake_program();
}

extern "C" EMSCRIPTEN_KEEPALIVE void browser_pointer_wheel(int notches) {
    host_pointer_wheel(notches);
    if (!kbd_empty()) wake_program();
}

const host_display display_browser = {"browser", browser_open, browser_present, browser_wait_input, browser_close};
