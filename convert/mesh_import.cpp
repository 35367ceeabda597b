// Reading OBJ, OFF and STL meshes through the assimp import library. Only
// identical vertices are joined on import; polygons keep all their corners
// (no triangulation), and points with equal coordinates in different parts
// of the scene are joined here, so that shared edges can be found.
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "convert/mesh.h"

namespace {

using point_key = std::tuple<double, double, double>;

struct import_state {
    const aiScene* scene;
    mesh_data* mesh;
    std::map<point_key, int> point_of;   // joins equal coordinates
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
    for (unsigned f = 0; f < m.mNumFaces; ++f) {
        const aiFace& face = m.mFaces[f];
        std::vector<int> corners;
        for (unsigned k = 0; k < face.mNumIndices; ++k) {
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
void add_node(import_state& s, const aiNode& node, const aiMatrix4x4& parent) {
    const aiMatrix4x4 matrix = parent * node.mTransformation;
    const placement at = {matrix, is_identity(matrix)};
    for (unsigned k = 0; k < node.mNumMeshes; ++k) {
        if (node.mMeshes[k] < s.scene->mNumMeshes) add_mesh(s, *s.scene->mMeshes[node.mMeshes[k]], at);
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c) add_node(s, *node.mChildren[c], matrix);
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

}  // namespace

bool mesh_import(const char* path, mesh_data* mesh, std::string* error) {
    *mesh = mesh_data{};
    const aiScene* scene = aiImportFile(path, aiProcess_JoinIdenticalVertices);
    if (scene == nullptr) {
        *error = aiGetErrorString();
        return false;
    }
    for (unsigned k = 0; k < scene->mNumMaterials; ++k) mesh->materials.push_back(material_of(scene->mMaterials[k]));
    import_state s = {scene, mesh, {}, false};
    if (scene->mRootNode != nullptr) add_node(s, *scene->mRootNode, aiMatrix4x4());
    aiReleaseImport(scene);
    if (s.bad_coordinate) {
        *error = "a coordinate is not a finite number";
        return false;
    }
    return true;
}
