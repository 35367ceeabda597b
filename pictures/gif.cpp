// Animated GIF recordings with giflib: written through our own output
// function into a whole file (files/file_output.h), so that every write
// error keeps its errno and the file can be synced and put in place at the
// end.
//
// The file is written over the whole run, and a run ended by a signal
// (Ctrl+C) cleans nothing up; so where the file system can, the scratch
// file has no name until it is complete.
#include "pictures/gif.h"

#include <gif_lib.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/file_output.h"
#include "host/host.h"
#include "host/utf8.h"
#include "host/vram.h"

struct gif_recording {
    file_output out;  // the file, its name and the first failed write
    GifFileType* gif = nullptr;
    bool discard = false;  // being dropped: giflib's last bytes go nowhere
    unsigned frames = 0;
    std::vector<uint8_t> last;  // the visible bytes of the frame before
    std::vector<GifPixelType> line;
};

namespace {

constexpr int SHOWN_WIDTH = 640;
constexpr int SHOWN_HEIGHT = 2 * VRAM_ROWS;

void report(const gif_recording* recording, const std::string& reason) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", host_program_name(), host_shown_name(recording->out.path).c_str(),
                 reason.c_str());
}

int put_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* recording = static_cast<gif_recording*>(gif->UserData);
    if (recording->discard) return count;
    return file_output_write(&recording->out, bytes, static_cast<size_t>(count)) ? count : 0;
}

// Why giflib failed: the errno of a failed write, else giflib's own words.
void report_gif_error(const gif_recording* recording, int code) {
    const int error = recording->out.error;
    report(recording, error != 0 ? std::strerror(error) : GifErrorString(code));
}

void remove_scratch(gif_recording* recording) {
    if (recording->gif != nullptr) {
        recording->discard = true;
        EGifCloseFile(recording->gif, nullptr);
        recording->gif = nullptr;
    }
    file_output_abandon(&recording->out);
}

// A path that names a folder, or a device or pipe, is refused before a
// scratch file is made; so is one that cannot be looked at (a name too
// long, a folder without search permission).
bool start_scratch(gif_recording* recording, const char* path) {
    std::string reason;
    if (file_output_begin(&recording->out, path, &reason)) return true;
    const file_kind kind = recording->out.refused;
    if (kind != file_kind::regular) reason = kind == file_kind::folder ? std::strerror(EISDIR) : "not a plain file";
    report(recording, reason);
    return false;
}

// The screen, its four colours and the loop block that makes it repeat.
bool start_file(gif_recording* recording, const uint32_t* palette) {
    int code = 0;
    recording->gif = EGifOpen(recording, put_bytes, &code);
    if (recording->gif == nullptr) {
        report_gif_error(recording, code);
        return false;
    }
    GifColorType colours[4];
    for (int i = 0; i < 4; i++) {
        colours[i] = {static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                      static_cast<GifByteType>(palette[i])};
    }
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(recording->gif, true);
    bool ok = map != nullptr && EGifPutScreenDesc(recording->gif, SHOWN_WIDTH, SHOWN_HEIGHT, 2, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    static const GifByteType loop_name[] = "NETSCAPE2.0";
    static const GifByteType loop_for_ever[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(recording->gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(recording->gif, 11, loop_name) == GIF_OK &&
         EGifPutExtensionBlock(recording->gif, 3, loop_for_ever) == GIF_OK &&
         EGifPutExtensionTrailer(recording->gif) == GIF_OK;
    if (!ok) report_gif_error(recording, recording->gif->Error);
    return ok;
}

// The smallest run of bytes in the smallest run of display rows that holds
// every byte differing from the frame before (one byte when none does).
struct changed_box {
    unsigned first_row, last_row, first_byte, last_byte;
};

changed_box find_change(const std::vector<uint8_t>& last, const uint8_t* vram, bool first_frame) {
    if (first_frame) return {0, VRAM_ROWS - 1, 0, VRAM_VISIBLE_BYTES - 1};
    changed_box box = {VRAM_ROWS, 0, VRAM_VISIBLE_BYTES, 0};
    for (unsigned y = 0; y < VRAM_ROWS; y++) {
        const uint8_t* now = vram + y * VRAM_STRIDE;
        const uint8_t* before = last.data() + y * VRAM_VISIBLE_BYTES;
        if (std::memcmp(now, before, VRAM_VISIBLE_BYTES) == 0) continue;
        unsigned from = 0, to = VRAM_VISIBLE_BYTES - 1;
        while (now[from] == before[from]) from++;
        while (now[to] == before[to]) to--;
        box = {std::min(box.first_row, y), y, std::min(box.first_byte, from), std::max(box.last_byte, to)};
    }
    if (box.first_row == VRAM_ROWS) return {0, 0, 0, 0};
    return box;
}

// The rectangle's rows, each display row twice.
bool put_rows(gif_recording* recording, const uint8_t* vram, const changed_box& box) {
    const unsigned width = 4 * (box.last_byte - box.first_byte + 1);
    recording->line.resize(width);
    for (unsigned y = box.first_row; y <= box.last_row; y++) {
        const uint8_t* row = vram + y * VRAM_STRIDE;
        for (unsigned x = 0; x < width; x++) {
            const unsigned byte = row[box.first_byte + x / 4];
            recording->line[x] = static_cast<GifPixelType>((byte >> ((x % 4) * 2)) & 3u);
        }
        for (int twice = 0; twice < 2; twice++) {
            if (EGifPutLine(recording->gif, recording->line.data(), static_cast<int>(width)) != GIF_OK) return false;
        }
    }
    return true;
}

bool put_frame(gif_recording* recording, const uint8_t* vram) {
    const changed_box box = find_change(recording->last, vram, recording->frames == 0);
    GraphicsControlBlock control = {};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = GIF_FRAME_DELAY;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType block[4];
    const size_t size = EGifGCBToExtension(&control, block);
    GifFileType* gif = recording->gif;
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(size), block) == GIF_OK &&
           EGifPutImageDesc(gif, static_cast<int>(4 * box.first_byte), static_cast<int>(2 * box.first_row),
                            static_cast<int>(4 * (box.last_byte - box.first_byte + 1)),
                            static_cast<int>(2 * (box.last_row - box.first_row + 1)), false, nullptr) == GIF_OK &&
           put_rows(recording, vram, box);
}

// Syncs and closes the file and puts it in place.
bool complete_file(gif_recording* recording) {
    // giflib does not look at the result of its last write, the trailer's;
    // finishing the file does.
    std::string reason;
    if (!file_output_finish(&recording->out, &reason)) {
        report(recording, reason);
        return false;
    }
    if (::fsync(recording->out.fd) != 0) {
        report(recording, std::strerror(errno));
        return false;
    }
    if (!file_output_commit(&recording->out, &reason)) {
        report(recording, reason);
        return false;
    }
    return true;
}

}  // namespace

gif_recording* gif_begin(const char* path, const uint32_t* palette) {
    auto* recording = new gif_recording;
    recording->last.resize(VRAM_ROWS * VRAM_VISIBLE_BYTES);
    if (!start_scratch(recording, path)) {
        delete recording;
        return nullptr;
    }
    if (!start_file(recording, palette)) {
        gif_abandon(recording);
        return nullptr;
    }
    return recording;
}

bool gif_add_frame(gif_recording* recording, const uint8_t* vram) {
    if (!put_frame(recording, vram)) {
        report_gif_error(recording, recording->gif->Error);
        gif_abandon(recording);
        return false;
    }
    recording->frames++;
    for (unsigned y = 0; y < VRAM_ROWS; y++) {
        std::memcpy(recording->last.data() + y * VRAM_VISIBLE_BYTES, vram + y * VRAM_STRIDE, VRAM_VISIBLE_BYTES);
    }
    return true;
}

bool gif_finish(gif_recording* recording) {
    if (recording->frames == 0) {
        gif_abandon(recording);
        return true;
    }
    int code = 0;
    const int closed = EGifCloseFile(recording->gif, &code);  // writes the trailer
    recording->gif = nullptr;
    const bool ok = closed == GIF_OK ? complete_file(recording) : (report_gif_error(recording, code), false);
    if (!ok) remove_scratch(recording);
    delete recording;
    return ok;
}

void gif_abandon(gif_recording* recording) {
    if (recording == nullptr) return;
    remove_scratch(recording);
    delete recording;
}

// ---- Reading back.

namespace {

bool find_loop_block(const ExtensionBlock* blocks, int count) {
    for (int i = 0; i + 1 < count; i++) {
        const ExtensionBlock& name = blocks[i];
        const ExtensionBlock& data = blocks[i + 1];
        if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
            std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
            data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0) {
            return true;
        }
    }
    return false;
}

// Draws one saved image over the screen, its transparent pixels left out.
bool compose(const GifFileType* gif, const SavedImage& image, int transparent, std::vector<uint8_t>* screen) {
    const GifImageDesc& d = image.ImageDesc;
    if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight) return false;
    for (int y = 0; y < d.Height; y++) {
        for (int x = 0; x < d.Width; x++) {
            const GifByteType index = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
            if (index == transparent) continue;
            (*screen)[static_cast<size_t>(d.Top + y) * gif->SWidth + d.Left + x] = index;
        }
    }
    return true;
}

}  // namespace

bool gif_inspect(const char* path, gif_file_info* out) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path, &code);
    if (gif == nullptr) return false;
    bool ok = DGifSlurp(gif) == GIF_OK && gif->SColorMap != nullptr;
    *out = gif_file_info{};
    if (ok) {
        out->width = static_cast<uint32_t>(gif->SWidth);
        out->height = static_cast<uint32_t>(gif->SHeight);
        for (int i = 0; i < gif->SColorMap->ColorCount; i++) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            out->palette.push_back({c.Red, c.Green, c.Blue});
        }
        out->loops = find_loop_block(gif->ExtensionBlocks, gif->ExtensionBlockCount);
        std::vector<uint8_t> screen(static_cast<size_t>(gif->SWidth) * gif->SHeight,
                                    static_cast<uint8_t>(gif->SBackGroundColor));
        for (int i = 0; ok && i < gif->ImageCount; i++) {
            const SavedImage& image = gif->SavedImages[i];
            out->loops = out->loops || find_loop_block(image.ExtensionBlocks, image.ExtensionBlockCount);
            GraphicsControlBlock control = {};
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            DGifSavedExtensionToGCB(gif, i, &control);
            ok = compose(gif, image, control.TransparentColor, &screen);
            out->delays.push_back(static_cast<uint16_t>(control.DelayTime));
            out->frames.push_back(screen);
        }
    }
    DGifCloseFile(gif, &code);
    return ok;
}
