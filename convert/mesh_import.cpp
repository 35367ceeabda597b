// Reading meshes through the assimp import library. Only identical vertices
// are joined on import; polygons keep all their corners (no triangulation),
// and points with equal coordinates in different parts of the scene are
// joined here, so that shared edges can be found.
//
// The library is not trusted with a file: a crafted file can crash it, or
// make it take all memory or time, or name files elsewhere. So the file is
// first checked to be a regular file of a size that can be read, then read
// in a child process under limits and confinement (process/contained.h):
// the header counts checked against its size, the read, and the work the
// caller does on the mesh, whose result comes back through a pipe. In the
// child the fast readers (fast_mesh.h) have the first look: a file of
// theirs never reaches the library. The library gets every file through
// the callbacks of convert/mesh_files.h.
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "convert/fast_mesh.h"
#include "convert/mesh.h"
#include "convert/mesh_files.h"
#include "process/contained.h"
#include "files/whole_files.h"
#include "host/utf8.h"

namespace {

using point_key = std::tuple<double, double, double>;

struct import_state {
    const aiScene* scene;
    mesh_data* mesh;
    std::map<point_key, int> point_of;  // joins equal coordinates
    bool bad_coordinate = false;
};

// The node's placement in the scene; products only when it is not the
// identity, so that coordinates pass through unchanged in the usual case.
struct placement {
    aiMatrix4x4 matrix;
    bool identity;
};

bool is_identity(const aiMatrix4x4& m) {
    const ai_real* e = &m.a1;
    for (int k = 0; k < 16; ++k) {
        if (e[k] != ((k % 5 == 0) ? 1 : 0)) return false;
    }
    return true;
}

int point_index(import_state& s, const aiVector3D& v, const placement& at) {
    double x = v.x, y = v.y, z = v.z;
    if (!at.identity) {
        const aiMatrix4x4& m = at.matrix;
        x = double{m.a1} * v.x + double{m.a2} * v.y + double{m.a3} * v.z + m.a4;
        y = double{m.b1} * v.x + double{m.b2} * v.y + double{m.b3} * v.z + m.b4;
        z = double{m.c1} * v.x + double{m.c2} * v.y + double{m.c3} * v.z + m.c4;
    }
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        s.bad_coordinate = true;
        x = y = z = 0.0;
    }
    const auto found = s.point_of.find({x, y, z});
    if (found != s.point_of.end()) return found->second;
    const int index = static_cast<int>(s.mesh->points.size());
    s.mesh->points.push_back({x, y, z});
    s.point_of[{x, y, z}] = index;
    return index;
}

void add_mesh(import_state& s, const aiMesh& m, const placement& at) {
    if (m.mFaces == nullptr || m.mVertices == nullptr) return;
    for (unsigned f = 0; f < m.mNumFaces; ++f) {
        const aiFace& face = m.mFaces[f];
        std::vector<int> corners;
        for (unsigned k = 0; k < face.mNumIndices && face.mIndices != nullptr; ++k) {
            if (face.mIndices[k] < m.mNumVertices) corners.push_back(point_index(s, m.mVertices[face.mIndices[k]], at));
        }
        if (corners.size() >= 3) {
            s.mesh->polygons.push_back({std::move(corners), static_cast<int>(m.mMaterialIndex)});
        } else if (corners.size() == 2) {
            s.mesh->lines.push_back({corners[0], corners[1]});
        } else {
            s.mesh->lone_points++;
        }
    }
}

// Nodes in scene order, children after their parent's own meshes.
void add_node(import_state& s, const aiNode& node, const aiMatrix4x4& parent, int depth) {
    if (depth > 1000) return;
    const aiMatrix4x4 matrix = parent * node.mTransformation;
    const placement at = {matrix, is_identity(matrix)};
    for (unsigned k = 0; k < node.mNumMeshes; ++k) {
        if (node.mMeshes[k] < s.scene->mNumMeshes) add_mesh(s, *s.scene->mMeshes[node.mMeshes[k]], at);
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c) add_node(s, *node.mChildren[c], matrix, depth + 1);
}

// The importers give every part without a material of its own a stand-in:
// "DefaultMaterial", or one without a name. Those count as uncoloured.
mesh_material material_of(const aiMaterial* m) {
    mesh_material out;
    aiString name;
    if (aiGetMaterialString(m, AI_MATKEY_NAME, &name) == aiReturn_SUCCESS) out.name = name.C_Str();
    const bool stand_in = out.name.empty() || out.name == AI_DEFAULT_MATERIAL_NAME;
    aiColor4D colour;
    if (!stand_in && aiGetMaterialColor(m, AI_MATKEY_COLOR_DIFFUSE, &colour) == aiReturn_SUCCESS) {
        out.has_colour = true;
        out.diffuse = {colour.r, colour.g, colour.b};
    }
    if (!stand_in && aiGetMaterialColor(m, AI_MATKEY_COLOR_AMBIENT, &colour) == aiReturn_SUCCESS) {
        out.has_ambient = true;
        out.ambient = {colour.r, colour.g, colour.b};
    }
    return out;
}

// The up axis the scene's metadata gives (UpAxis and UpAxisSign, which the
// library sets from an FBX file's settings), or none when it gives none or
// numbers that name no axis.
mesh_axis up_of_scene(const aiScene* scene) {
    int32_t axis = -1, sign = 0;
    if (scene->mMetaData == nullptr || !scene->mMetaData->Get("UpAxis", axis) ||
        !scene->mMetaData->Get("UpAxisSign", sign)) {
        return mesh_axis::none;
    }
    return mesh_axis_from_library(axis, sign);
}

std::string lower_case(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The work of the child: check the header, read the file and the mesh
// (with the fast readers when it is theirs, reduced when reduce is set and
// it is far too big), and hand the mesh to the caller's work.
bool import_in_child(const std::string& path, size_t size, bool reduce, const mesh_child_work& work, std::string* out) {
    std::string head, bytes, error;
    size_t now = 0;
    if (!whole_file_read(path, MESH_HEAD_BYTES, &head, &now, &error) || !mesh_header_check(path, head, now, &error)) {
        *out = error;
        return false;
    }
    mesh_data mesh;
    const fast_import_result fast = fast_import_file(path, size, reduce, &mesh, &error);
    if (fast == fast_import_result::refused) {
        *out = error;
        return false;
    }
    if (fast == fast_import_result::not_ours) {
        size_t now = 0;
        if (!whole_file_read(path, size, &bytes, &now, &error) || !mesh_import_library(path, bytes, &mesh, &error)) {
            *out = error;
            return false;
        }
    }
    *out = work(&mesh);
    return true;
}

constexpr size_t MIB = size_t{1} << 20;
constexpr size_t DEFAULT_CEILING_MIB = 1024;

// How to raise the limits, for the messages that give them.
const char* const RAISE = "; rokconv --memory=MIB or ROKCONV_MEMORY_MIB=MIB raises the limit";

}  // namespace

size_t mesh_import_memory_ceiling(size_t given_mib) {
    if (given_mib != 0) return given_mib;
    const char* env = std::getenv("ROKCONV_MEMORY_MIB");
    size_t from_env = 0;
    if (env != nullptr && mesh_memory_option(env, &from_env)) return from_env;
    return DEFAULT_CEILING_MIB;
}

size_t mesh_import_memory_limit(size_t file_size, size_t ceiling_mib) {
    const size_t most = mesh_import_memory_ceiling(ceiling_mib) * MIB;
    if (file_size > most / 64) return most;
    return std::min(most, 64 * file_size + 256 * MIB);
}

bool mesh_import_bytes(const std::string& path, const std::string& bytes, mesh_data* mesh, std::string* error) {
    const fast_import_result fast = fast_import_bytes(path, bytes, false, mesh, error);
    if (fast != fast_import_result::not_ours) return fast == fast_import_result::read;
    return mesh_import_library(path, bytes, mesh, error);
}

bool mesh_import_library(const std::string& path, const std::string& bytes, mesh_data* mesh, std::string* error) {
    *mesh = mesh_data{};
    mesh_file_source source = mesh_file_source_for(path, &bytes);
    aiFileIO io = mesh_file_io(&source);
    const aiScene* scene = aiImportFileEx(path.c_str(), aiProcess_JoinIdenticalVertices, &io);
    if (!source.refused.empty()) {
        if (scene != nullptr) aiReleaseImport(scene);
        *error = source.refused;
        return false;
    }
    if (scene == nullptr) {
        // The library's words may quote the file's name or its bytes.
        *error = host_shown_name(aiGetErrorString());
        if (error->empty()) *error = "the mesh library cannot read it";
        return false;
    }
    for (unsigned k = 0; k < scene->mNumMaterials; ++k) mesh->materials.push_back(material_of(scene->mMaterials[k]));
    mesh->up = up_of_scene(scene);
    import_state s = {scene, mesh, {}, false};
    if (scene->mRootNode != nullptr) add_node(s, *scene->mRootNode, aiMatrix4x4(), 0);
    aiReleaseImport(scene);
    if (s.bad_coordinate) {
        *error = "a coordinate is not a finite number";
        return false;
    }
    return true;
}

bool mesh_import(const char* path, const mesh_child_work& work, std::string* result, std::string* error,
                 const mesh_child_watch& watch, const mesh_import_settings& settings) {
    std::string head;
    size_t size = 0;
    if (!whole_file_read(path, 0, &head, &size, error)) return false;
    // What a child of the ceiling can hold with room to read it.
    const size_t largest = mesh_import_memory_ceiling(settings.memory_mib) * MIB / 4 * 3;
    if (size > largest) {
        *error = "it is " + std::to_string(size / MIB) + " MiB; meshes of up to " + std::to_string(largest / MIB) +
                 " MiB are read" + RAISE;
        return false;
    }
    const contained_limits limits = {
        mesh_import_memory_limit(size, settings.memory_mib), 60, 120, watch.waiting, {}, watch.noted, path};
    const std::string name = path;
    bool child_failed = false;
    if (!contained_run(
            limits, [&](std::string* out) { return import_in_child(name, size, settings.reduce, work, out); }, result,
            error, &child_failed)) {
        if (*error == "std::bad_alloc" || *error == "ran out of memory") {
            *error = "the mesh library ran out of memory (" + std::to_string(limits.memory_bytes / MIB) +
                     " MiB) reading it" + RAISE;
        } else if (child_failed) {
            *error = "the mesh library " + *error + " reading it";
        }
        return false;
    }
    return true;
}

std::vector<std::string> mesh_formats() {
    aiString list;
    aiGetExtensionList(&list);
    std::vector<std::string> out;
    const std::string text = list.C_Str();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(at, end - at);
        if (item.rfind("*.", 0) == 0) out.push_back(lower_case(item.substr(1)));
        at = end + 1;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}
