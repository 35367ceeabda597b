// Pictures scaled down by the mean grey of what each pixel covers.
#include "pictures/scale.h"

#include <algorithm>

#include "display/palette.h"
#include "host/vram.h"

namespace {

// The shown picture is 640 x 480: every display row twice.
constexpr uint32_t SHOWN_WIDTH = 640;
constexpr uint32_t SHOWN_HEIGHT = 2 * VRAM_ROWS;

// How much of each source cell (column or row) one output cell covers: the
// output cell o spans [o * source / out, (o + 1) * source / out).
struct cover {
    uint32_t first;
    std::vector<double> weights;  // for first, first + 1, ...
};

std::vector<cover> covers(uint32_t source, uint32_t out) {
    std::vector<cover> all(out);
    const double step = static_cast<double>(source) / out;
    for (uint32_t o = 0; o < out; o++) {
        const double from = o * step, to = (o + 1) * step;
        const uint32_t first = static_cast<uint32_t>(from);
        all[o].first = first;
        for (uint32_t s = first; s < source && s < to; s++) {
            all[o].weights.push_back(std::min<double>(to, s + 1) - std::max<double>(from, s));
        }
    }
    return all;
}

// The grey of a display pixel: value 0 is white, 3 black.
double pixel_grey(const uint8_t* vram, uint32_t x, uint32_t y) {
    const unsigned value = (vram[y * VRAM_STRIDE + x / 4] >> ((x % 4) * 2)) & 3u;
    return static_cast<double>(DISPLAY_GREYS[value] & 0xFFu);
}

}  // namespace

scaled_size fit_shown_picture(uint32_t max_width, uint32_t max_height) {
    const uint64_t w = std::max<uint32_t>(max_width, 1), h = std::max<uint32_t>(max_height, 1);
    scaled_size size{};
    if (w * SHOWN_HEIGHT <= h * SHOWN_WIDTH) {
        size = {static_cast<uint32_t>(w), static_cast<uint32_t>((w * SHOWN_HEIGHT + SHOWN_WIDTH / 2) / SHOWN_WIDTH)};
    } else {
        size = {static_cast<uint32_t>((h * SHOWN_WIDTH + SHOWN_HEIGHT / 2) / SHOWN_HEIGHT), static_cast<uint32_t>(h)};
    }
    return {std::max<uint32_t>(size.width, 1), std::max<uint32_t>(size.height, 1)};
}

std::vector<uint8_t> scale_picture(const uint8_t* vram, scaled_size size) {
    const std::vector<cover> columns = covers(SHOWN_WIDTH, size.width);
    const std::vector<cover> rows = covers(VRAM_ROWS, size.height);
    std::vector<uint8_t> out(static_cast<size_t>(size.width) * size.height);
    for (uint32_t oy = 0; oy < size.height; oy++) {
        for (uint32_t ox = 0; ox < size.width; ox++) {
            double sum = 0, area = 0;
            for (size_t j = 0; j < rows[oy].weights.size(); j++) {
                for (size_t i = 0; i < columns[ox].weights.size(); i++) {
                    const double w = rows[oy].weights[j] * columns[ox].weights[i];
                    sum += w * pixel_grey(vram, columns[ox].first + static_cast<uint32_t>(i),
                                          rows[oy].first + static_cast<uint32_t>(j));
                    area += w;
                }
            }
            out[static_cast<size_t>(oy) * size.width + ox] = static_cast<uint8_t>(sum / area + 0.5);
        }
    }
    return out;
}
