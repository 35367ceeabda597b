// Fuzz target: the loader's two passes on an arbitrary file, called as the
// library they are: each returns its status and message, so nothing needs
// catching. Every input is read twice, once as it is and once behind a 0
// byte and 127 bytes of block, which belong to no line (unless the file
// itself begins with a 0 byte): a clean file is read in place the first time
// and byte for byte the second, and both must give the same statuses,
// messages, printed text, counts and records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/rok.h"
#include "model/store.h"

namespace {

struct outcome {
    int check_status, load_status;
    const char* check_message;
    const char* load_message;
    uint32_t check_line, load_line;
    std::string printed;
    std::vector<int32_t> values;
};

void collect(void* context, const char* text) { static_cast<std::string*>(context)->append(text); }

outcome both_passes(const uint8_t* data, size_t size) {
    store_reset();
    outcome o{};
    const rok_result check = rok_check(data, size, collect, &o.printed);
    o.check_status = check.status;
    o.check_message = check.message;
    o.check_line = check.line;
    if (check.status == 0) {
        const rok_result load = rok_load(data, size, collect, &o.printed);
        o.load_status = load.status;
        o.load_message = load.message;
        o.load_line = load.line;
        o.values = {point_count,
                    line_count,
                    face_count,
                    palette_entries,
                    static_cast<int32_t>(load.bad_lines),
                    static_cast<int32_t>(load.bad_faces)};
        for (uint16_t i = 0; i < point_count; ++i)
            o.values.insert(o.values.end(), {vertices[i].x, vertices[i].y, vertices[i].z});
        for (uint16_t i = 0; i < line_count; ++i) o.values.insert(o.values.end(), {lines[i].start, lines[i].end});
        for (uint16_t i = 0; i < face_count; ++i) {
            const face_record& f = faces[i];
            o.values.insert(o.values.end(),
                            {f.palette, f.line_index[0], f.line_index[1], f.line_index[2], f.line_index[3]});
        }
        for (int16_t d : palette_darkness) o.values.push_back(d);
        for (uint16_t i = 0; i < line_count; ++i) o.values.push_back(line_ok[i]);
        for (uint16_t i = 0; i < face_count; ++i) o.values.push_back(face_ok[i]);
    }
    store_reset();
    return o;
}

bool same(const outcome& a, const outcome& b) {
    return a.check_status == b.check_status && a.load_status == b.load_status && a.check_message == b.check_message &&
           a.load_message == b.load_message && a.check_line == b.check_line && a.load_line == b.load_line &&
           a.printed == b.printed && a.values == b.values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const outcome direct = both_passes(data, size);
    // The byte after a block is a line byte even when it is 0, so a file
    // that begins with a 0 byte reads differently behind one.
    if (size != 0 && data[0] == 0) return 0;
    std::vector<uint8_t> behind(128 + size, 'B');
    behind[0] = 0;
    if (size != 0) std::memcpy(behind.data() + 128, data, size);
    const outcome blocked = both_passes(behind.data(), behind.size());
    if (!same(direct, blocked)) std::abort();
    return 0;
}
