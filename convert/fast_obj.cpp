// OBJ files through tinyobjloader's streaming reader: points ("v"),
// polygons ("f", with texture and normal numbers or without, counted from
// the start or back from the end), groups and objects, which change
// nothing here. Files that name materials ("mtllib", "usemtl") or have line
// or point elements ("l", "p"), which the streaming reader passes over, and
// faces that name what is not there, are left to the mesh library.
#include <tiny_obj_loader.h>

#include <cstdint>
#include <cstring>
#include <istream>
#include <streambuf>
#include <vector>

#include "convert/fast_mesh.h"

namespace {

// Thrown from the reader's callbacks to stop it where the file stops being
// one of ours.
struct not_ours {};

bool element_start(const char* at, const char* end) {
    while (at < end && (*at == ' ' || *at == '\t')) at++;
    return end - at >= 2 && (at[0] == 'l' || at[0] == 'p') && (at[1] == ' ' || at[1] == '\t');
}

// The bytes as a stream, a piece at a time: each piece is looked through
// for line and point elements first, and the pages of those before it are
// given back.
struct piece_buffer : std::streambuf {
    static constexpr size_t PIECE = size_t{1} << 20;
    fast_input* in;
    size_t next = 0;

    explicit piece_buffer(fast_input* input) : in(input) {}

    int_type underflow() override {
        if (next >= in->size) return traits_type::eof();
        const char* start = in->data + next;
        const char* end = in->data + std::min(in->size, next + PIECE);
        const char* all_end = in->data + in->size;
        if (next == 0 && element_start(start, all_end)) throw not_ours();
        for (const char* at = start; at < end;) {
            const void* newline = std::memchr(at, '\n', static_cast<size_t>(end - at));
            if (newline == nullptr) break;
            at = static_cast<const char*>(newline) + 1;
            if (element_start(at, all_end)) throw not_ours();
        }
        fast_input_passed(in, next);
        setg(const_cast<char*>(start), const_cast<char*>(start), const_cast<char*>(end));
        next = static_cast<size_t>(end - in->data);
        return traits_type::to_int_type(*start);
    }
};

struct refuse_materials : tinyobj::MaterialReader {
    bool operator()(const std::string&, std::vector<tinyobj::material_t>*, std::map<std::string, int>*, std::string*,
                    std::string*) override {
        throw not_ours();
    }
};

struct obj_state {
    fast_mesh* mesh;
    std::vector<float> xyz;       // the file's points
    std::vector<int32_t> joined;  // each file point's joined point, once one after it is named
    size_t joined_before = 0;     // the points joined so far
    size_t normals = 0, texture_points = 0;
    std::vector<int32_t> corners;
};

// A number of the file (1 the first, -1 the last so far) as an index into
// count items; false when it names none of them.
bool index_of(int number, size_t count, size_t* index) {
    if (number > 0 && static_cast<size_t>(number) <= count) {
        *index = static_cast<size_t>(number) - 1;
        return true;
    }
    if (number < 0 && static_cast<size_t>(-static_cast<int64_t>(number)) <= count) {
        *index = count - static_cast<size_t>(-static_cast<int64_t>(number));
        return true;
    }
    return false;
}

// Texture and normal numbers are 0 when the face gives none.
bool other_index_fits(int number, size_t count) {
    size_t unused = 0;
    return number == 0 || index_of(number, count, &unused);
}

void on_point(void* user, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z, tinyobj::real_t) {
    obj_state* s = static_cast<obj_state*>(user);
    s->xyz.insert(s->xyz.end(), {x, y, z});
    s->joined.push_back(-1);
}

void on_normal(void* user, tinyobj::real_t, tinyobj::real_t, tinyobj::real_t) {
    static_cast<obj_state*>(user)->normals++;
}

void on_texture_point(void* user, tinyobj::real_t, tinyobj::real_t, tinyobj::real_t) {
    static_cast<obj_state*>(user)->texture_points++;
}

void on_face(void* user, tinyobj::index_t* indices, int count) {
    obj_state* s = static_cast<obj_state*>(user);
    if (count < 3) throw not_ours();
    s->corners.clear();
    for (int k = 0; k < count; ++k) {
        size_t p = 0;
        if (!index_of(indices[k].vertex_index, s->joined.size(), &p) ||
            !other_index_fits(indices[k].texcoord_index, s->texture_points) ||
            !other_index_fits(indices[k].normal_index, s->normals))
            throw not_ours();
        if (p >= s->joined_before) {
            // The points read since the last face, joined together.
            const size_t points = s->xyz.size() / 3;
            fast_join_points(s->mesh, &s->xyz[3 * s->joined_before], points - s->joined_before,
                             &s->joined[s->joined_before]);
            s->joined_before = points;
        }
        const float* c = &s->xyz[3 * p];
        s->corners.push_back(s->joined[p] >= 0 ? s->joined[p] : fast_point(s->mesh, c[0], c[1], c[2]));
    }
    fast_face(s->mesh, s->corners.data(), s->corners.size());
}

void on_material(void*, const char*, int) { throw not_ours(); }

}  // namespace

bool fast_read_obj(fast_input* in, fast_mesh* mesh) {
    piece_buffer buffer(in);
    std::istream stream(&buffer);
    // The stream passes the callbacks' stop on instead of keeping it as its
    // state.
    stream.exceptions(std::ios::badbit);
    tinyobj::callback_t callbacks;
    callbacks.vertex_cb = on_point;
    callbacks.normal_cb = on_normal;
    callbacks.texcoord_cb = on_texture_point;
    callbacks.index_cb = on_face;
    callbacks.usemtl_cb = on_material;
    refuse_materials materials;
    obj_state state = {mesh, {}, {}, 0, 0, 0, {}};
    std::string warnings, errors;
    try {
        if (!tinyobj::LoadObjWithCallback(stream, callbacks, &state, &materials, &warnings, &errors)) return false;
    } catch (const not_ours&) {
        return false;
    } catch (const std::ios::failure&) {
        return false;
    }
    return !mesh->ends.empty();
}
