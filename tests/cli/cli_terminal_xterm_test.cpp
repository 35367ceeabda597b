// The terminal display in a terminal emulator that draws sixels: Debian's
// xterm as a VT340, on an X server of its own (Xvfb). xterm lists sixels in
// its answer to the device attributes query, so the viewer draws its picture
// in sixels; a screenshot shows the model's greys where the picture is, at
// the shape of the window's picture (640 x 480).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "pictures/png.h"
#include "host/vram.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

bool on_path(const char* tool) {
    return run_program("/bin/sh", {"-c", std::string("command -v ") + tool}).exit_status == 0;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A binary PPM (P6, maxval 255), as ImageMagick writes it.
struct rgb_picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// The next word of a PPM header, past white space and comments.
std::string header_word(std::istream& in) {
    std::string word;
    for (;;) {
        in >> std::ws;
        if (in.peek() != '#') break;
        std::string comment;
        std::getline(in, comment);
    }
    in >> word;
    return word;
}

bool read_ppm(const fs::path& file, rgb_picture* picture) {
    std::ifstream in(file, std::ios::binary);
    const std::string magic = header_word(in);
    picture->width = std::atoi(header_word(in).c_str());
    picture->height = std::atoi(header_word(in).c_str());
    const int maxval = std::atoi(header_word(in).c_str());
    in.get();
    if (picture->width <= 0 || picture->height <= 0) return false;
    if (!in || magic != "P6" || maxval != 255) return false;
    picture->rgb.resize(static_cast<size_t>(picture->width) * picture->height * 3);
    in.read(reinterpret_cast<char*>(picture->rgb.data()), static_cast<std::streamsize>(picture->rgb.size()));
    return static_cast<bool>(in);
}

// Grey, as the picture's pixels are: red, green and blue within a few steps
// (sixel colours are given in percent). The terminal's own colours are not.
bool grey(const std::array<int, 3>& c) { return std::abs(c[0] - c[1]) <= 3 && std::abs(c[1] - c[2]) <= 3; }

struct box {
    int left, top, right, bottom;  // right and bottom beyond the last pixel
};

// The smallest box around the pixels that pass the test, within a box.
template <typename Test>
box bounding_box(const rgb_picture& shot, const box& within, Test test) {
    box b = {within.right, within.bottom, within.left, within.top};
    for (int y = within.top; y < within.bottom; y++) {
        for (int x = within.left; x < within.right; x++) {
            if (!test(shot.at(x, y))) continue;
            b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1)};
        }
    }
    return b;
}

constexpr int display_grey[4] = {255, 170, 85, 0};

TEST(CliTerminalXterm, XtermAsAVt340ShowsThePictureInSixels) {
    if (!on_path("Xvfb") || !on_path("xterm") || !on_path("xdotool") || !on_path("xwd") || !on_path("convert")) {
        GTEST_SKIP() << "needs Xvfb, xterm, xdotool, xwd and ImageMagick";
    }
    const fs::path dir = fs::temp_directory_path() / ("moxel-xterm-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Blue background and yellow text, so that only the picture is grey.
    const std::string script = R"sh(cd "$1" || exit 9
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>display.txt 2>/dev/null &
x=$!
trap 'kill $x 2>/dev/null' EXIT
# The number once Xvfb has written it whole.
number() { grep -m 1 -x '[0-9][0-9]*' display.txt 2>/dev/null; }
i=0; n=$(number); while [ -z "$n" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); n=$(number); done
[ -n "$n" ] || exit 8
export DISPLAY=:$n
xterm -ti vt340 -geometry 100x40+0+0 -bg '#2040a0' -fg '#ffff00' -title moxel-xterm \
  -e sh -c '"$0" --display=terminal --record=frames --output=out.png "$1" -x30 2>err.txt; echo $? > status.txt' \
  "$2" "$3" 2>/dev/null &
t=$!
i=0; until [ -e frames/0001.png ] || [ $i -ge 300 ]; do sleep 0.1; i=$((i+1)); done
[ -e frames/0001.png ] || { kill $t; exit 7; }
sleep 1.5
xwd -root -silent | convert xwd:- shot.ppm
# No window manager: the keyboard goes to the window under the pointer
# (xterm ignores keys sent to it as events).
xdotool mousemove 300 300 key Escape
wait $t
)sh";
    run_options options;
    options.env = {"SDL_VIDEODRIVER=", "MOXEL_GRAPHICS="};
    options.timeout_seconds = 60;
    const run_result r = run_program("/bin/sh",
                                     {"-c", script, "sh", dir.string(), MOXELFX_PATH,
                                      fs::relative(fs::path(EXAMPLES_DIR) / "cube.rok", dir).string()},
                                     options);
    if (r.exit_status == 8) GTEST_SKIP() << "Xvfb did not start";
    ASSERT_EQ(r.exit_status, 0) << r.err << contents(dir / "err.txt");
    EXPECT_EQ(contents(dir / "status.txt"), "0\n") << contents(dir / "err.txt");

    rgb_picture shot;
    ASSERT_TRUE(read_ppm(dir / "shot.ppm", &shot));
    // The terminal is where its background colour is; the picture, the
    // grey within it (the screen around is black).
    const box terminal = bounding_box(shot, {0, 0, shot.width, shot.height}, [](const std::array<int, 3>& c) {
        return c == std::array<int, 3>{0x20, 0x40, 0xA0};
    });
    const box b = bounding_box(shot, terminal, grey);
    const int width = b.right - b.left, height = b.bottom - b.top;
    // xterm is 100 columns of 6-pixel cells: the picture fills most of it,
    // at 4:3, below the viewer's messages.
    ASSERT_GE(width, 400) << "no picture of that size in grey: " << width << " x " << height;
    EXPECT_LE(width, 600);
    EXPECT_NEAR(static_cast<double>(height) / width, 0.75, 0.05) << width << " x " << height;
    EXPECT_GT(b.top, 13 * 5) << "the picture is below the viewer's messages";

    // Pixels, not text: a text cell (6 x 13 pixels, from the picture's top
    // left) of block symbols has two colours at most; many of the picture's
    // have more.
    int cells = 0, more_colours = 0;
    for (int top = b.top; top + 13 <= b.bottom; top += 13) {
        for (int left = b.left; left + 6 <= b.right; left += 6) {
            std::vector<std::array<int, 3>> colours;
            for (int y = top; y < top + 13; y++) {
                for (int x = left; x < left + 6; x++) {
                    if (std::find(colours.begin(), colours.end(), shot.at(x, y)) == colours.end()) {
                        colours.push_back(shot.at(x, y));
                    }
                }
            }
            cells++;
            if (colours.size() > 2) more_colours++;
        }
    }
    EXPECT_GT(more_colours, cells / 10) << "of " << cells << " cells, " << more_colours
                                        << " have more than two colours: block symbols, not sixels";

    // Block by block, the mean grey is the picture's own (--output).
    std::vector<uint8_t> vram(static_cast<size_t>(VRAM_STRIDE) * VRAM_ROWS);
    ASSERT_TRUE(png_read_display((dir / "out.png").c_str(), vram.data()));
    constexpr int COLUMNS = 16, ROWS = 12;
    int worst = 0;
    for (int by = 0; by < ROWS; by++) {
        for (int bx = 0; bx < COLUMNS; bx++) {
            double shown = 0, wanted = 0;
            int shown_count = 0, wanted_count = 0;
            for (int y = b.top + by * height / ROWS; y < b.top + (by + 1) * height / ROWS; y++) {
                for (int x = b.left + bx * width / COLUMNS; x < b.left + (bx + 1) * width / COLUMNS; x++) {
                    shown += shot.at(x, y)[0];
                    shown_count++;
                }
            }
            for (int y = by * 240 / ROWS; y < (by + 1) * 240 / ROWS; y++) {
                for (int x = bx * 640 / COLUMNS; x < (bx + 1) * 640 / COLUMNS; x++) {
                    wanted += display_grey[(vram[y * VRAM_STRIDE + x / 4] >> (2 * (x % 4))) & 3];
                    wanted_count++;
                }
            }
            const int difference = static_cast<int>(std::abs(shown / shown_count - wanted / wanted_count));
            worst = std::max(worst, difference);
        }
    }
    EXPECT_LE(worst, 24) << "a block of the picture on screen is not the grey of the picture";
    fs::remove_all(dir);
}

}  // namespace
