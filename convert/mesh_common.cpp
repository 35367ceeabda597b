// The parts of the mesh import that the converter on the web page shares:
// whether a file's name ends in one of the endings of the mesh formats
// (mesh_formats: the mesh library's natively, mesh_endings.h's on the
// page), and the value of --memory.
#include <cstring>
#include <string>
#include <vector>

#include "convert/mesh.h"

bool mesh_name_ends_with(const std::string& name, const char* ending) {
    const size_t n = std::strlen(ending);
    if (name.size() <= n) return false;
    for (size_t k = 0; k < n; ++k) {
        char c = name[name.size() - n + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[k]) return false;
    }
    return true;
}

bool mesh_format_known(const std::string& name) {
    for (const std::string& ending : mesh_formats()) {
        if (ending != ".rok" && mesh_name_ends_with(name, ending.c_str())) return true;
    }
    return false;
}

bool mesh_memory_option(const char* text, size_t* mib) {
    size_t value = 0;
    const char* at = text;
    for (; *at >= '0' && *at <= '9' && at - text < 8; ++at) value = value * 10 + static_cast<size_t>(*at - '0');
    if (at == text || *at != '\0' || value < MESH_MEMORY_LEAST_MIB || value > MESH_MEMORY_MOST_MIB) return false;
    *mib = value;
    return true;
}
