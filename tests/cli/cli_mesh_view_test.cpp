// The mesh view from the outside: meshes written by the test, opened by the
// real viewer headless, their pictures read back. A sphere must stay round
// and lit alike from every side, a part must stand on its up axis, the
// first picture and a thumbnail must be filled, and full paths are files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "tests/support/mesh_shapes.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_path.h"

namespace fs = std::filesystem;

namespace {

constexpr int BLACK = 3;  // the mesh view's background, shade 49

std::string fresh_dir(const std::string& name) {
    const std::string dir = temp_path(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string write_file(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return fs::relative(path, fs::current_path()).string();
}

run_result moxelfx(std::vector<std::string> args, const run_options& options = {}) {
    args.insert(args.begin(), "--display=none");
    return run_program(MOXELFX_PATH, args, options);
}

struct picture {
    std::vector<uint8_t> vram = std::vector<uint8_t>(256 * 240);
    int at(int x, int y) const { return (vram[y * 256 + x / 4] >> ((x % 4) * 2)) & 3; }
};

picture read_picture(const std::string& path) {
    picture p;
    EXPECT_TRUE(png_read_display(path.c_str(), p.vram.data())) << path;
    return p;
}

std::vector<picture> recorded(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    std::vector<picture> frames;
    for (const std::string& name : names) frames.push_back(read_picture(name));
    return frames;
}

// The box round every pixel that is not the black background.
struct extent {
    int left = 640, right = -1, top = 240, bottom = -1;
    int width() const { return right - left + 1; }
    int rows() const { return bottom - top + 1; }
    // As shown: every row twice.
    double shown_height() const { return 2.0 * rows(); }
};

extent model_extent(const picture& p) {
    extent e;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (p.at(x, y) == BLACK) continue;
            e = {std::min(e.left, x), std::max(e.right, x), std::min(e.top, y), std::max(e.bottom, y)};
        }
    }
    return e;
}

// The grey level of each 4 x 4 cell of the picture: the sum of its pixel
// values, 0 (white) to 48 (black), as the dither patterns give them.
std::vector<int> cell_levels(const picture& p) {
    std::vector<int> levels;
    for (int cy = 0; cy < 60; ++cy) {
        for (int cx = 0; cx < 160; ++cx) {
            int sum = 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) sum += p.at(cx * 4 + x, cy * 4 + y);
            levels.push_back(sum);
        }
    }
    return levels;
}

struct sphere_files {
    std::string dir, sphere;
};

sphere_files sphere(const std::string& name) {
    sphere_files f;
    f.dir = fresh_dir(name);
    f.sphere = write_file(f.dir, "sphere.obj", sphere_obj(24, 48));
    return f;
}

TEST(MeshView, SphereStaysRoundInEveryFrame) {
    const sphere_files f = sphere("mesh-round");
    const std::string frames = f.dir + "/frames";
    const run_result r = moxelfx({f.sphere, "--record=" + frames, "-x20", "-z10",
                                  "--keys=Up,Up,Up,Right,PgUp,PgDn,PgDn,Left,Down,Home,Delete,Delete,Insert"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<picture> pictures = recorded(frames);
    ASSERT_EQ(pictures.size(), 14u);
    for (size_t k = 0; k < pictures.size(); ++k) {
        const extent e = model_extent(pictures[k]);
        ASSERT_GT(e.width(), 0) << "frame " << k;
        const double ratio = e.width() / e.shown_height();
        EXPECT_GE(ratio, 0.92) << "frame " << k;
        EXPECT_LE(ratio, 1.08) << "frame " << k;
    }
}

TEST(MeshView, SphereLooksAlikeAfterHalfATurnAndShowsManyGreys) {
    const sphere_files f = sphere("mesh-alike");
    const std::string frames = f.dir + "/frames";
    const run_result r = moxelfx({f.sphere, "--record=" + frames, "--keys=Right,Right,Right,Right,Right,Right"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<picture> pictures = recorded(frames);
    ASSERT_EQ(pictures.size(), 7u);
    const std::vector<int> first = cell_levels(pictures.front()), turned = cell_levels(pictures.back());
    double difference = 0;
    for (size_t k = 0; k < first.size(); ++k) difference += std::abs(first[k] - turned[k]);
    // Mean difference per cell within a thirtieth of the range.
    EXPECT_LT(difference / first.size(), 48.0 / 30) << "the lit side moved with the mesh";
    std::set<int> inside;
    for (int level : first) {
        if (level < 48) inside.insert(level);
    }
    EXPECT_GE(inside.size(), 8u);
}

TEST(MeshView, FirstPictureAndThumbnailAreFilled) {
    const sphere_files f = sphere("mesh-fill");
    const std::string first = f.dir + "/first.png", thumbnail = f.dir + "/thumb.png";
    ASSERT_EQ(moxelfx({f.sphere, "--output=" + first}).exit_status, 0);
    // A sphere's height binds in a picture wider than tall.
    EXPECT_GE(model_extent(read_picture(first)).rows(), 0.8 * 240);

    ASSERT_EQ(moxelfx({f.sphere, "--output=" + thumbnail, "--resolution=128,128"}).exit_status, 0);
    png_file_info info;
    ASSERT_TRUE(png_inspect(thumbnail.c_str(), &info));
    ASSERT_EQ(info.bit_depth, 8);
    int top = static_cast<int>(info.height), bottom = -1;
    for (uint32_t y = 0; y < info.height; ++y) {
        for (uint32_t x = 0; x < info.width; ++x) {
            if (info.rows[y][x] > 40) {
                top = std::min(top, static_cast<int>(y));
                bottom = std::max(bottom, static_cast<int>(y));
            }
        }
    }
    EXPECT_GE(bottom - top + 1, 0.7 * info.height);
}

TEST(MeshView, ZoomedFarInTheFrontCoversThePicture) {
    const sphere_files f = sphere("mesh-zoom");
    const std::string out = f.dir + "/near.png";
    // -b is the first zoom over the fit's 300; the keys go on from there.
    ASSERT_EQ(moxelfx({f.sphere, "-b9600", "--output=" + out, "--keys=Insert"}).exit_status, 0);
    const picture p = read_picture(out);
    int background = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 640; ++x) background += p.at(x, y) == BLACK;
    EXPECT_LT(background, 640 * 240 / 20);
}

TEST(MeshView, PartsStandOnTheirUpAxis) {
    const std::string dir = fresh_dir("mesh-up");
    // A 3D-printing part: z is up in STL files.
    const std::string box = write_file(dir, "tall.stl", box_stl(1, 1, 3));
    const struct {
        std::vector<std::string> options;
        bool standing;
    } cases[] = {{{}, true}, {{"--up=+z"}, true}, {{"--up=+y"}, false}, {{"--up=-x"}, false}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {box, "--output=" + dir + "/box.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const run_result r = moxelfx(args);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const extent e = model_extent(read_picture(dir + "/box.png"));
        const double tall = e.shown_height() / e.width();
        if (c.standing) {
            EXPECT_GT(tall, 2.0) << (c.options.empty() ? "default" : c.options[0]);
        } else {
            EXPECT_LT(tall, 1.5) << c.options[0];
        }
    }
}

TEST(MeshView, BadUpAxisIsRefused) {
    const std::string dir = fresh_dir("mesh-bad-up");
    const std::string box = write_file(dir, "box.stl", box_stl(1, 1, 1));
    const run_result r = moxelfx({box, "--up=q"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("--up"), std::string::npos) << r.err;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every name that starts like an option but names a file is the file: the
// picture is the one of the plain relative name, with no "Option error.".
TEST(MeshView, NamesOfExistingFilesAreNeverOptions) {
    const std::string dir = fresh_dir("mesh-names");
    fs::copy_file(std::string(EXAMPLES_DIR) + "/torus.rok", dir + "/-wire.rok");
    fs::copy_file(std::string(EXAMPLES_DIR) + "/torus.rok", dir + "/torus.rok");
    const std::string plain = dir + "/plain.png";
    ASSERT_EQ(moxelfx({fs::relative(dir + "/torus.rok").string(), "--output=" + plain}).exit_status, 0);
    const struct {
        std::string name, cwd;
    } cases[] = {
        {fs::absolute(dir + "/torus.rok").string(), ""},
        {"/proc/self/cwd/" + fs::relative(dir + "/torus.rok").string(), ""},
        {"-wire.rok", dir},  // would set the wire frame
    };
    for (const auto& c : cases) {
        run_options options;
        options.cwd = c.cwd;
        const std::string out = fs::absolute(dir + "/named.png").string();
        const run_result r = moxelfx({c.name, "--output=" + out}, options);
        ASSERT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out.find("Option error."), std::string::npos) << c.name;
        EXPECT_EQ(file_bytes(out), file_bytes(plain)) << c.name;
    }
    // Without such a file the option still works.
    const run_result wire = moxelfx({fs::relative(dir + "/torus.rok").string(), "/w", "--output=" + dir + "/w.png"});
    ASSERT_EQ(wire.exit_status, 0);
    EXPECT_NE(file_bytes(dir + "/w.png"), file_bytes(plain));
}

}  // namespace
