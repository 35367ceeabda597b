// The mesh library's files: each one read whole into memory and handed out
// from there, after the folder rule.
#include "convert/mesh_files.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "convert/report.h"
#include "files/whole_files.h"
#include "host/utf8.h"

namespace {

std::string working_folder() {
    char here[PATH_MAX];
    return getcwd(here, sizeof here) != nullptr ? here : "/";
}

// The name made absolute and rid of empty, "." and ".." parts, as the
// name reads (a ".." at the root stays there).
std::string plain_path(const std::string& name) {
    const std::string whole = (!name.empty() && name[0] == '/') ? name : working_folder() + "/" + name;
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= whole.size()) {
        size_t end = whole.find('/', at);
        if (end == std::string::npos) end = whole.size();
        const std::string part = whole.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

bool beneath(const std::string& folder, const std::string& path) {
    if (folder == "/") return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Where a name leads once every link on the way is followed; empty when it
// leads nowhere (it is not there).
std::string real_path(const std::string& name) {
    char* real = realpath(name.c_str(), nullptr);
    if (real == nullptr) return "";
    const std::string out = real;
    free(real);
    return out;
}

// ---- the library's callbacks ------------------------------------------------------

struct memory_file {
    aiFile file;        // first, so the library's pointer is ours
    std::string owned;  // the bytes of a file read from disk
    const std::string* bytes;
    size_t at = 0;
};

memory_file* memory_of(aiFile* f) { return reinterpret_cast<memory_file*>(f); }

size_t memory_read(aiFile* f, char* buffer, size_t size, size_t count) {
    memory_file* m = memory_of(f);
    if (size == 0) return 0;
    const size_t left = m->bytes->size() - m->at;
    const size_t items = std::min(count, left / size);
    std::memcpy(buffer, m->bytes->data() + m->at, items * size);
    m->at += items * size;
    return items;
}

size_t memory_write(aiFile*, const char*, size_t, size_t) { return 0; }
size_t memory_tell(aiFile* f) { return memory_of(f)->at; }
size_t memory_size(aiFile* f) { return memory_of(f)->bytes->size(); }
void memory_flush(aiFile*) {}

aiReturn memory_seek(aiFile* f, size_t offset, aiOrigin origin) {
    memory_file* m = memory_of(f);
    const size_t size = m->bytes->size();
    size_t to = 0;
    if (origin == aiOrigin_SET) {
        to = offset;
    } else if (origin == aiOrigin_CUR) {
        to = m->at + offset;
    } else if (origin == aiOrigin_END) {
        to = size - offset;
    } else {
        return aiReturn_FAILURE;
    }
    if (to > size) return aiReturn_FAILURE;
    m->at = to;
    return aiReturn_SUCCESS;
}

// False, with a warning the first time, when name lies outside the mesh's
// folder by its name or by where its links lead.
bool allowed(mesh_file_source* source, const std::string& name) {
    std::string why;
    if (!mesh_file_within(source->folder, name)) {
        why = "outside the folder of ";
    } else {
        const std::string real = real_path(name), real_folder = real_path(source->folder);
        if (!real.empty() && !real_folder.empty() && !beneath(real_folder, real))
            why = "it leads outside the folder of ";
    }
    if (why.empty()) return true;
    // Only a file that is there is worth a word: the library also asks for
    // names of its own making.
    if (access(name.c_str(), F_OK) == 0 && source->skipped.insert(plain_path(name)).second) {
        convert_warning("skipped " + host_shown_name(name) + ": " + why + host_shown_name(source->main_path));
    }
    return false;
}

aiFile* open_file(aiFileIO* io, const char* name, const char* mode) {
    mesh_file_source* source = reinterpret_cast<mesh_file_source*>(io->UserData);
    if (name == nullptr || mode == nullptr || std::strchr(mode, 'w') != nullptr) return nullptr;
    auto m = std::make_unique<memory_file>();
    m->file = {memory_read, memory_write, memory_tell, memory_size, memory_seek, memory_flush, nullptr};
    if (source->main_path == name) {
        m->bytes = source->main_bytes;
    } else {
        if (!allowed(source, name)) return nullptr;
        std::string error;
        size_t size = 0;
        if (!whole_file_read(name, source->main_bytes->size() * 16 + (64u << 20), &m->owned, &size, &error)) {
            // A missing file is the library's business (an OBJ file without
            // its MTL file is still read); one that is there but no regular
            // file, or cannot be read, ends the import.
            if (error != std::strerror(ENOENT) && source->refused.empty())
                source->refused = std::string(name) + " is " + error;
            return nullptr;
        }
        m->bytes = &m->owned;
    }
    return &m.release()->file;
}

void close_file(aiFileIO*, aiFile* f) { delete memory_of(f); }

}  // namespace

bool mesh_file_within(const std::string& folder, const std::string& name) {
    return beneath(plain_path(folder), plain_path(name));
}

mesh_file_source mesh_file_source_for(const std::string& path, const std::string* main_bytes) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return {path, main_bytes, plain_path(folder), "", {}};
}

aiFileIO mesh_file_io(mesh_file_source* source) { return {open_file, close_file, reinterpret_cast<char*>(source)}; }
