// Animated GIF recordings with giflib: written through our own output
// function into a scratch file, so that every write error keeps its errno
// and the file can be synced and renamed into place at the end.
//
// The scratch file lives as long as the run, and a run ended by a signal
// (Ctrl+C) cleans nothing up; so where the file system can, it is made
// without a name (O_TMPFILE) and gets its scratch name only when it is
// complete, just before the rename. Elsewhere it is made under its scratch
// name with O_EXCL from the start.
#include "pictures/gif.h"

#include <gif_lib.h>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/vram.h"

struct gif_recording {
    std::string path;     // the name the finished file gets
    std::string scratch;  // the name it is written under (given at the end when unnamed)
    int fd = -1;
    bool unnamed = false;  // made with O_TMPFILE: no name on disk yet
    GifFileType* gif = nullptr;
    std::vector<uint8_t> pending;  // bytes giflib gave that are not written yet
    int write_error = 0;           // errno of the first failed write, 0 for none
    bool discard = false;          // being dropped: giflib's last bytes go nowhere
    unsigned frames = 0;
    std::vector<uint8_t> last;  // the visible bytes of the frame before
    std::vector<GifPixelType> line;
};

namespace {

constexpr int SHOWN_WIDTH = 640;
constexpr int SHOWN_HEIGHT = 2 * VRAM_ROWS;
constexpr size_t FLUSH_AT = 64 * 1024;

void report(const gif_recording* recording, const char* reason) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", host_program_name(), recording->path.c_str(), reason);
}

bool flush_pending(gif_recording* recording) {
    const uint8_t* p = recording->pending.data();
    size_t left = recording->pending.size();
    while (left > 0) {
        const ssize_t n = ::write(recording->fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            recording->write_error = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    recording->pending.clear();
    return true;
}

int put_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* recording = static_cast<gif_recording*>(gif->UserData);
    if (recording->discard) return count;
    if (recording->write_error != 0) return 0;
    recording->pending.insert(recording->pending.end(), bytes, bytes + count);
    if (recording->pending.size() >= FLUSH_AT && !flush_pending(recording)) return 0;
    return count;
}

// Why giflib failed: the errno of a failed write, else giflib's own words.
void report_gif_error(const gif_recording* recording, int code) {
    report(recording, recording->write_error != 0 ? std::strerror(recording->write_error) : GifErrorString(code));
}

void remove_scratch(gif_recording* recording) {
    if (recording->gif != nullptr) {
        recording->discard = true;
        EGifCloseFile(recording->gif, nullptr);
        recording->gif = nullptr;
    }
    if (recording->fd >= 0) ::close(recording->fd);
    recording->fd = -1;
    if (!recording->unnamed) ::unlink(recording->scratch.c_str());
}

// A path that names a folder, or a device or pipe, is refused before a
// scratch file is made: the rename would replace it. So is one that cannot
// be looked at (a name too long, a folder without search permission).
bool check_target(const gif_recording* recording) {
    struct stat info {};
    if (::stat(recording->path.c_str(), &info) != 0) {
        if (errno == ENOENT) return true;  // a new file, or no such folder (reported next)
        report(recording, std::strerror(errno));
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        report(recording, std::strerror(EISDIR));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        report(recording, "not a plain file");
        return false;
    }
    return true;
}

// The scratch file in the folder of the recording, with the permissions a
// new file of the usual kind gets: unnamed where the file system allows it,
// else "FOLDER/.NAME.XXXXXX", made with O_EXCL.
bool make_scratch(gif_recording* recording) {
    const std::string& path = recording->path;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    // The scratch name is 8 longer: a name near the longest a folder takes
    // is cut.
    const std::string name = (slash == std::string::npos ? path : path.substr(slash + 1)).substr(0, NAME_MAX - 8);
    recording->scratch = (slash == std::string::npos ? "" : folder) + "." + name + ".XXXXXX";
    recording->fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (recording->fd >= 0) {
        recording->unnamed = true;
        return true;
    }
    // No O_TMPFILE here (or the folder is not there, which mkostemp reports).
    recording->fd = ::mkostemp(recording->scratch.data(), O_CLOEXEC);
    if (recording->fd < 0) {
        report(recording, std::strerror(errno));
        return false;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(recording->fd, 0666 & ~mask);
    return true;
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

// An unnamed scratch file gets a scratch name of its own: XXXXXX made
// unique the way mkostemp does, by trying again where a file has the name.
bool name_scratch(gif_recording* recording) {
    const std::string fd_path = "/proc/self/fd/" + std::to_string(recording->fd);
    const size_t tail = recording->scratch.size() - 6;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint64_t seed = (static_cast<uint64_t>(::getpid()) << 32) ^ reinterpret_cast<uintptr_t>(recording);
    for (int attempt = 0; attempt < 100; attempt++) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        for (size_t i = 0; i < 6; i++) recording->scratch[tail + i] = letters[(seed >> (16 + 5 * i)) % 62];
        const char* name = recording->scratch.c_str();
        // Without /proc, the file itself (which needs CAP_DAC_READ_SEARCH).
        if (::linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0 ||
            (errno == ENOENT && ::linkat(recording->fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0)) {
            recording->unnamed = false;
            return true;
        }
        if (errno != EEXIST) break;
    }
    report(recording, std::strerror(errno));
    return false;
}

// Syncs and closes the scratch file and gives it its name.
bool complete_file(gif_recording* recording) {
    // giflib does not look at the result of its last write, the trailer's.
    if (recording->write_error != 0 || !flush_pending(recording) || ::fsync(recording->fd) != 0) {
        const int error = recording->write_error != 0 ? recording->write_error : errno;
        report(recording, std::strerror(error));
        return false;
    }
    if (recording->unnamed && !name_scratch(recording)) return false;
    const int fd = recording->fd;
    recording->fd = -1;
    if (::close(fd) != 0 || ::rename(recording->scratch.c_str(), recording->path.c_str()) != 0) {
        report(recording, std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

gif_recording* gif_begin(const char* path, const uint32_t* palette) {
    auto* recording = new gif_recording;
    recording->path = path;
    recording->last.resize(VRAM_ROWS * VRAM_VISIBLE_BYTES);
    if (!check_target(recording) || !make_scratch(recording)) {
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
