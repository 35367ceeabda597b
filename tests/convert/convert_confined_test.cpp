// The converter's containment from the outside, with the real programs: a
// mesh's references outside its folder are never opened, a file of many
// copies of one face ends at once, the model can go to an open descriptor,
// and a viewer killed while it converts leaves no converter and no file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/rok_text.h"
#include "tests/support/run_program.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A fresh folder of this test run.
fs::path folder(const std::string& name) {
    const fs::path path = rok_temp_path(name);
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string floats(const std::vector<float>& values) {
    std::string out(values.size() * sizeof(float), '\0');
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// A glTF file of one triangle whose points are in the buffer uri names.
std::string gltf_with_buffer(const std::string& uri) {
    return R"({"asset":{"version":"2.0"},"buffers":[{"uri":")" + uri +
           R"(","byteLength":36}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],)"
           R"("max":[7,8,0]}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],)"
           R"("scenes":[{"nodes":[0]}],"scene":0})";
}

const char* const TRIANGLE = "usemtl dark\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// A ROK model's text without its second line, the model's name (the mesh's).
std::string unnamed(const std::string& rok) {
    const size_t first = rok.find('\r'), second = rok.find('\r', first + 1);
    return first == std::string::npos || second == std::string::npos ? rok : rok.substr(0, first) + rok.substr(second);
}

bool have_strace() { return access("/usr/bin/strace", X_OK) == 0; }

// rokconv under strace when it is there: the names it tried to open, one
// a line, in trace (left empty without strace).
run_result traced_rokconv(const std::vector<std::string>& args, const fs::path& log, std::string* trace) {
    if (!have_strace()) return run_program(ROKCONV_PATH, args);
    std::vector<std::string> all = {"-f", "-qq", "-e", "trace=open,openat", "-o", log.string(), ROKCONV_PATH};
    all.insert(all.end(), args.begin(), args.end());
    // The leak checker of sanitized builds does not work under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    run_options options;
    options.env = {std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0"};
    const run_result r = run_program("/usr/bin/strace", all, options);
    *trace = read_file_bytes(log.string());
    return r;
}

TEST(ConvertConfined, ReferencesOutsideTheMeshFolderAreNeverOpened) {
    const fs::path base = folder("references");
    fs::create_directories(base / "secret");
    fs::create_directories(base / "mesh" / "sub");
    // The secret's points and colour would show in the model if read.
    write_file(base / "secret" / "key.bin", floats({0, 0, 0, 7, 0, 0, 0, 8, 0}));
    write_file(base / "secret" / "x.mtl", "newmtl dark\nKd 0.1 0.1 0.1\n");
    write_file(base / "mesh" / "sub" / "inside.mtl", "newmtl dark\nKd 0.1 0.1 0.1\n");
    fs::create_symlink("../secret/x.mtl", base / "mesh" / "link.mtl");
    const std::string secret = (base / "secret").string();
    const fs::path bare = base / "mesh" / "bare.obj";
    write_file(bare, TRIANGLE);
    const run_result plain = run_program(ROKCONV_PATH, {bare.string(), (base / "bare.rok").string()});
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    const std::string without = unnamed(read_file_bytes((base / "bare.rok").string()));

    enum class outcome { refused, as_without, with_material };
    struct reference_case {
        const char* mesh;
        std::string text;
        const char* named;  // the reference, as the warning names it; "" when none need be given
        outcome expected;
    };
    const reference_case cases[] = {
        {"relative.gltf", gltf_with_buffer("../secret/key.bin"), "../secret/key.bin", outcome::refused},
        {"absolute.gltf", gltf_with_buffer(secret + "/key.bin"), "", outcome::refused},
        {"relative.obj", std::string("mtllib ../secret/x.mtl\n") + TRIANGLE, "../secret/x.mtl", outcome::as_without},
        {"absolute.obj", "mtllib " + secret + "/x.mtl\n" + TRIANGLE, "", outcome::as_without},
        {"linked.obj", std::string("mtllib link.mtl\n") + TRIANGLE, "link.mtl", outcome::as_without},
        {"inside.obj", std::string("mtllib sub/inside.mtl\n") + TRIANGLE, "", outcome::with_material},
    };
    for (const reference_case& c : cases) {
        SCOPED_TRACE(c.mesh);
        const fs::path mesh = base / "mesh" / c.mesh;
        write_file(mesh, c.text);
        const fs::path rok = base / (std::string(c.mesh) + ".rok");
        std::string trace;
        const run_result r = traced_rokconv({mesh.string(), rok.string()}, base / "trace.txt", &trace);
        EXPECT_FALSE(r.timed_out);
        // Never opened, not even tried: no name of the secret folder or of
        // the link that leads there.
        std::istringstream lines(trace);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(line.find("secret"), std::string::npos) << line;
            EXPECT_EQ(line.find("link.mtl"), std::string::npos) << line;
        }
        if (*c.named != '\0') {
            EXPECT_THAT(r.err, ::testing::HasSubstr("rokconv: skipped "));
            EXPECT_THAT(r.err, ::testing::HasSubstr(std::string(c.named) + ": "));
        }
        switch (c.expected) {
            case outcome::refused:
                EXPECT_EQ(r.exit_status, 1) << r.err;
                EXPECT_THAT(r.err, ::testing::HasSubstr("rokconv: cannot read " + mesh.string() + ": "));
                EXPECT_FALSE(fs::exists(rok));
                break;
            case outcome::as_without:
                EXPECT_EQ(r.exit_status, 0) << r.err;
                EXPECT_EQ(unnamed(read_file_bytes(rok.string())), without);
                break;
            case outcome::with_material:
                EXPECT_EQ(r.exit_status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_NE(unnamed(read_file_bytes(rok.string())), without);
                break;
        }
    }
    if (!have_strace()) GTEST_SKIP() << "strace is not installed: the opens were not traced";
}

TEST(ConvertConfined, ManyCopiesOfOneFaceEndAtOnce) {
    std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    for (int k = 0; k < 160000; ++k) obj += "f 1 2 3 4\n";
    const std::string mesh = rok_write_temp("copies.obj", obj);
    const std::string rok = rok_temp_path("copies.rok");
    run_options bounded;
    bounded.timeout_seconds = 5;
    const run_result r = run_program(ROKCONV_PATH, {mesh, rok}, bounded);
    ASSERT_FALSE(r.timed_out);
    // The copies go before the simplification, which keeps the square.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("rokconv: simplified 160 000 faces to 2\n"));
    EXPECT_THAT(r.out, ::testing::HasSubstr(": 4 points, 5 lines, 2 faces"));
}

TEST(ConvertConfined, TheModelGoesToAnOpenDescriptor) {
    const std::string mesh = rok_write_temp("descriptor.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::string named = rok_temp_path("descriptor-named.rok"), given = rok_temp_path("descriptor-given.rok");
    ASSERT_EQ(run_program(ROKCONV_PATH, {mesh, named}).exit_status, 0);
    const run_result r =
        run_program("/bin/sh", {"-c", "exec \"$0\" --output-fd=3 \"$1\" 3>\"$2\"", ROKCONV_PATH, mesh, given});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "descriptor 3: 3 points, 3 lines, 1 faces\n");
    EXPECT_EQ(read_file_bytes(given), read_file_bytes(named));

    const std::string rok = rok_write_temp("descriptor-model.rok", rok_join(rok_lines(rok_triangle_model())));
    const std::vector<std::vector<std::string>> bad = {
        {"--output-fd=1", mesh},                                   // a standard stream
        {"--output-fd=x", mesh},                                   // no number
        {"--output-fd=", mesh},                                    // no number
        {"--output-fd=99999999999", mesh},                         // too big
        {"--output-fd=987", mesh},                                 // not open
        {"--output-fd=3", mesh, rok_temp_path("descriptor.rok")},  // a file named as well
        {"--output-fd=3", rok},                                    // no mesh
    };
    for (const auto& args : bad) {
        const run_result refused = run_program(ROKCONV_PATH, args);
        EXPECT_EQ(refused.exit_status, 2) << ::testing::PrintToString(args);
        EXPECT_THAT(refused.err, ::testing::StartsWith("rokconv: "));
        EXPECT_EQ(refused.out, "");
    }
}

// ---- a killed viewer ------------------------------------------------------------

// A binary STL of a wavy grid of n x n squares (2 n^2 triangles).
std::string wavy_stl(int n) {
    std::string out(80, '\0');
    const uint32_t count = static_cast<uint32_t>(2 * n * n);
    out.append(reinterpret_cast<const char*>(&count), 4);
    auto z = [](int x, int y) { return static_cast<float>(std::sin(x * 0.1) * std::cos(y * 0.13) * 5); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const std::vector<float> a = {float(i), float(j), z(i, j)}, b = {float(i + 1), float(j), z(i + 1, j)},
                                     c = {float(i + 1), float(j + 1), z(i + 1, j + 1)},
                                     d = {float(i), float(j + 1), z(i, j + 1)};
            for (const auto& t : {std::vector<std::vector<float>>{a, b, c}, {a, c, d}}) {
                std::vector<float> record = {0, 0, 1};
                for (const auto& p : t) record.insert(record.end(), p.begin(), p.end());
                out += floats(record);
                out.append(2, '\0');
            }
        }
    }
    return out;
}

// The parent and the state of a process from /proc/PID/stat; false when it
// is gone.
bool process_state(pid_t pid, pid_t* parent, char* state, std::string* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    *name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    rest >> *state >> *parent;
    return true;
}

// A process that has ended (a zombie waiting for its parent counts).
bool ended(pid_t pid) {
    pid_t parent = 0;
    char state = 0;
    std::string name;
    return !process_state(pid, &parent, &state, &name) || state == 'Z' || state == 'X';
}

// A running child of parent, named name (any name when empty); 0 when none.
pid_t child_of(pid_t parent, const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string digits = entry.path().filename().string();
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(digits);
        pid_t up = 0;
        char state = 0;
        std::string comm;
        if (process_state(pid, &up, &state, &comm) && up == parent && state != 'Z' && (name.empty() || comm == name)) {
            return pid;
        }
    }
    return 0;
}

TEST(ConvertConfined, AViewerKilledWhileItConvertsLeavesNoProcessAndNoFile) {
    const fs::path base = folder("killed");
    const fs::path tmp = base / "tmp";
    fs::create_directories(tmp);
    write_file(base / "big.stl", wavy_stl(390));

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    }
    env.push_back("TMPDIR=" + tmp.string());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, base.c_str());
    const char* args[] = {MOXELFX_PATH, "--display=none", "big.stl", nullptr};
    pid_t viewer = 0;
    ASSERT_EQ(posix_spawn(&viewer, MOXELFX_PATH, &actions, nullptr, const_cast<char* const*>(args), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The converter, and the contained child it reads the mesh in.
    pid_t converter = 0, reader = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (reader == 0 && std::chrono::steady_clock::now() < give_up && !ended(viewer)) {
        converter = child_of(viewer, "rokconv");
        if (converter != 0) reader = child_of(converter, "");
    }
    ASSERT_NE(reader, 0) << "the conversion was not seen running";
    // Held, so that only the viewer's end can end it.
    kill(reader, SIGSTOP);
    kill(viewer, SIGKILL);
    int status = 0;
    waitpid(viewer, &status, 0);

    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!ended(converter) || !ended(reader)) && std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended(converter)) << "rokconv outlived the viewer";
    EXPECT_TRUE(ended(reader)) << "the converter's child outlived the viewer";
    for (pid_t pid : {converter, reader}) {
        if (!ended(pid)) kill(pid, SIGKILL);
    }
    EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
