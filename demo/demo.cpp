// The rasteriser demo: eight fixed drawing stages on the display, one of them
// composed off screen and copied in growing widths, with a key wait after each.
#include "demo/demo.h"

#include "manual/dithdemo_help.h"
#include "host/host.h"
#include "host/keyboard.h"
#include "raster/gx.h"

// The program's part of --help, made with the manual page from docs/man/dithdemo.txt.
const char* const dithdemo_usage = dithdemo_help_text;

// The portable generator: a 32-bit linear congruential step, 15 bits out.
static uint32_t rand_next = 1;

void demo_srand(uint32_t seed) { rand_next = seed; }

int16_t demo_rand() {
    rand_next = rand_next * 1103515245u + 12345u;
    return static_cast<int16_t>((rand_next / 65536u) % 32768u);
}

static gx_surface offscreen = {nullptr, 0, 0, 0};

// Waits for one character and drops it; an extended key gives two.
static void key_wait() {
    host_wait_key();
    kbd_read_char();
}

// A random value scaled to 0..range-1 (products in 32 bits).
static int16_t scaled_rand(int32_t range) {
    return static_cast<int16_t>((static_cast<int32_t>(demo_rand()) * range) / 32768);
}

static void stage_growing_boxes() {
    for (int16_t i = 0; i < 640; i = static_cast<int16_t>(i + 3)) {
        const int16_t back = static_cast<int16_t>(i - 9);
        gx_box(0, 0, i, static_cast<int16_t>((static_cast<int32_t>(i) * 239) / 640), 50);
        gx_box(0, 0, back, static_cast<int16_t>((static_cast<int32_t>(back) * 239) / 640), 0);
    }
    gx_fill_triangle(0, 0, 100, 100, 639, 20, 30);
}

static void copy_to_display(uint16_t x2) { gx_copy(0, 0, x2, 239, offscreen, 0, 0, gx_display); }

static void stage_offscreen_picture() {
    gx_select(&offscreen);
    gx_clear(30);
    gx_fill_triangle(0, 0, 100, 100, 639, 20, 5);
    copy_to_display(100);
    copy_to_display(200);
}

static void stage_random_triangles() {
    for (int16_t n = 0; n < 30; n++) {
        // Drawn in this order: shade first, then the corners from the last.
        const int16_t shade = scaled_rand(50);
        const int16_t y3 = scaled_rand(240);
        const int16_t x3 = scaled_rand(640);
        const int16_t y2 = scaled_rand(240);
        const int16_t x2 = scaled_rand(640);
        const int16_t y1 = scaled_rand(240);
        const int16_t x1 = scaled_rand(640);
        gx_fill_triangle(x1, y1, x2, y2, x3, y3, shade);
    }
}

static void stage_fan() {
    for (int16_t k = 0; k < 210; k = static_cast<int16_t>(k + 8)) {
        const int16_t shade = static_cast<int16_t>(k % 50);
        gx_fill_triangle(320, 0, 320, 240, k, 120, shade);
        gx_fill_triangle(320, 0, 320, 240, static_cast<int16_t>(640 - k), 120, shade);
    }
}

static void stage_discs() {
    for (int16_t m = 0; m < 50; m++) {
        gx_fill_disc(320, 120, static_cast<int16_t>(200 - 2 * m), static_cast<int16_t>(50 - m));
    }
    for (int16_t m = 0; m < 50; m++) {
        gx_fill_disc(320, 120, static_cast<int16_t>(100 - 2 * m), m);
    }
}

static void stage_boxes_and_lines() {
    for (int16_t n = 0; n < 50; n++) {
        gx_fill_box(0, 0, static_cast<int16_t>(639 - 10 * n), 239, n);
    }
    for (int16_t p = 0; p < 640; p = static_cast<int16_t>(p + 10)) {
        gx_line(p, 0, static_cast<int16_t>(639 - p), 239, static_cast<int16_t>((p / 10) % 50));
    }
}

void dithdemo_main() {
    // Every run draws the same random triangles.
    demo_srand(1);
    gx_new_surface(240, &offscreen);
    gx_select(&gx_display);
    gx_clear(0);

    stage_growing_boxes();
    key_wait();

    gx_clear(5);
    key_wait();

    stage_offscreen_picture();
    key_wait();

    copy_to_display(300);
    copy_to_display(400);
    copy_to_display(500);
    key_wait();

    copy_to_display(600);
    copy_to_display(639);
    gx_select(&gx_display);
    stage_random_triangles();
    key_wait();

    stage_fan();
    key_wait();

    stage_discs();
    key_wait();

    stage_boxes_and_lines();
    key_wait();

    gx_free_surface(&offscreen);
}
