// Doubles the rows of a 640 x 240 picture made by --output or --record, so
// that it looks as the window shows it (640 x 480, still four greys); for
// the pictures of the README and the guide.
// Usage: build/double_picture IN.png OUT.png   (OUT may be IN)
#include <cstdio>
#include <vector>

#include "pictures/png.h"
#include "host/vram.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: double_picture IN.png OUT.png\n");
        return 2;
    }
    std::vector<uint8_t> vram(static_cast<size_t>(VRAM_STRIDE) * VRAM_ROWS);
    if (!png_read_display(argv[1], vram.data())) return 1;
    return png_write_display_doubled(argv[2], vram.data()) ? 0 : 1;
}
