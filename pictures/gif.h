// Animated GIF recordings of the display: one frame per key wait, each
// display row twice (640 x 480, as the window shows it), the four colours of
// the display's palette, looping for ever. The file is written as a scratch
// file in its own folder (unnamed until it is complete where the file system
// allows it) and renamed into place when complete, so a reader never sees
// half a recording and a failed one leaves nothing. A symbolic link is
// written through to the file it names, and a file replaced keeps its
// permission bits.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

struct gif_recording;

// Shown time of every frame, in hundredths of a second: a turntable of
// 30-degree steps (Right*12) turns once in 1.8 seconds.
constexpr uint16_t GIF_FRAME_DELAY = 15;

// Starts a recording to path with palette[0..3] (0xRRGGBB) as the colours
// of pixel values 0..3. Null after a message on standard error: the folder
// cannot take a new file, or path is a folder or not a plain file.
gif_recording* gif_begin(const char* path, const uint32_t* palette);

// Appends the visible picture of a 256-byte-stride display memory. A frame
// holds only the rectangle that changed since the frame before (at least one
// pixel), drawn over it. False after a message on standard error; the
// recording is then dropped (scratch file removed, memory freed).
bool gif_add_frame(gif_recording* recording, const uint8_t* vram);

// Ends the file and renames it into place; frees the recording. A recording
// of no frame writes no file (there is no picture to show). False after a
// message on standard error, with the scratch file removed.
bool gif_finish(gif_recording* recording);

// Drops a recording without writing it: scratch file removed, memory freed.
void gif_abandon(gif_recording* recording);

// What a GIF file shows, as giflib decodes it: each frame composed over the
// ones before, as palette indices of the whole logical screen, row by row.
// For tests that read recordings back.
struct gif_file_info {
    uint32_t width = 0, height = 0;
    std::vector<std::array<uint8_t, 3>> palette;  // the global colour map
    bool loops = false;                           // a NETSCAPE2.0 loop block, count 0
    std::vector<uint16_t> delays;                 // per frame, hundredths of a second
    std::vector<std::vector<uint8_t>> frames;     // width * height indices each
};
bool gif_inspect(const char* path, gif_file_info* info);
