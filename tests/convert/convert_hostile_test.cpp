// The converter on files made to hurt it, and its outputs on a file system
// that already holds things: every refusal is one line and status 1, the
// files that were there stay as they were, and outputs keep their links
// and modes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/rok_text.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Runs the converter as a program of its own and hands back its exit status, ending signal and
// output, so the tests judge it only from outside. The tests build an input in a folder of their
// own, call this, and then look at the message and at what is on the disk.
run_result rokconv(const std::vector<std::string>& args) { return run_program(ROKCONV_PATH, args); }

std::string scratch(const std::string& name) { return rok_temp_path(name); }

// A fresh folder of this test run.
std::string folder(const std::string& name) {
    // What an earlier run left here would upset the tests: a stale output fails the checks that
    // nothing was written, and copy_file and create_symlink throw when their target exists.
    const std::string path = scratch(name);
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

const char* const TRIANGLE_OBJ = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// Picks how make_file builds the input. Only bytes and sparse read hostile_case::bytes; the others
// leave it empty.
enum class kind { bytes, fifo, folder, device, sparse };

struct hostile_case {
    const char* name;
    kind what;
    std::string bytes;   // the file (kind::bytes), or its size in bytes as text (kind::sparse)
    const char* reason;  // a part of the message after "cannot read NAME: "
};

// Returns the path to hand to the converter, which isn't always in dir: bytes and sparse files go
// through rok_write_temp under a "hostile-" name. Callers must use the returned path, as the
// expected message quotes it.
std::string make_file(const std::string& dir, const hostile_case& c) {
    const std::string path = dir + "/" + c.name;
    switch (c.what) {
        case kind::bytes: return rok_write_temp(std::string("hostile-") + c.name, c.bytes);
        // Nothing ever opens the other end, so a plain blocking open for reading would wait
        // forever; the timed_out check catches that.
        case kind::fifo: mkfifo(path.c_str(), 0600); break;
        case kind::folder: fs::create_directory(path); break;
        // Reading /dev/zero never reaches an end, and the link makes it look like an ordinary .stl
        // name.
        case kind::device: fs::create_symlink("/dev/zero", path); break;
        case kind::sparse: {
            const std::string made = rok_write_temp(std::string("hostile-") + c.name, "");
            // Growing the file adds zeros without writing them, so where the file system supports
            // holes even 3 GiB takes almost no room.
            fs::resize_file(made, std::stoull(c.bytes));
            return made;
        }
    }
    return path;
}

TEST(ConvertHostile, CraftedFilesAreRefusedAtOnceInOneLine) {
    const std::string dir = folder("hostile");
    // 84 bytes are the 80-byte header and the 4-byte little-endian count of a binary STL, with no
    // triangle after them.
    std::string binary_stl(84, '\0');
    binary_stl[80] = '\xff';  // 255 triangles promised, none there
    // The sparse sizes fall on two sides: 3221225472 / 1048576 is the 3072 MiB of the message,
    // while 314572800 is 300 MiB, refused instead for its count, whose zero bytes read as 0
    // triangles.
    const hostile_case cases[] = {
        {"tiny.off", kind::bytes, "1\n1inf0 1\ni\n ", "no point and face counts"},
        {"counts.off", kind::bytes, "OFF\n999999999 999999999 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         "999999999 points and 999999999 faces"},
        {"vast.off", kind::bytes, "OFF\n350000000000 1 0\n" + std::string(290, '0'), "350000000000 points"},
        {"corners.off", kind::bytes, "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n1000 0 1 2\n", ""},
        {"elements.ply", kind::bytes,
         "ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n",
         "\"element vertex 4000000000\""},
        {"count.stl", kind::bytes, binary_stl, "255 triangles"},
        {"pipe.stl", kind::fifo, "", "a FIFO, not a regular file"},
        {"folder.obj", kind::folder, "", "a folder, not a regular file"},
        {"zero.stl", kind::device, "", "a device, not a regular file"},
        {"sparse.stl", kind::sparse, "3221225472", "3072 MiB"},
        {"hollow.stl", kind::sparse, "314572800", "0 triangles"},
    };
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = make_file(dir, c);
        const std::string output = dir + "/out.rok";
        const run_result r = rokconv({input, output});
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_EQ(r.signal, 0);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_THAT(r.err, ::testing::StartsWith("rokconv: "));
        // An empty reason leaves the wording open, as for corners.off, whose face promises 1000
        // corners and lists three. The HasSubstr below then matches any text.
        if (*c.reason != '\0') {
            EXPECT_THAT(r.err, ::testing::HasSubstr("cannot read " + input + ": "));
        }
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.reason));
        // The cases share one output name, so a file left by one would also fail those after it.
        EXPECT_FALSE(fs::exists(output));
        if (c.what == kind::sparse) fs::remove(input);
    }
}

TEST(ConvertHostile, ObjWhoseMaterialFileIsAFifoIsRefused) {
    const std::string dir = folder("hostile-mtl");
    mkfifo((dir + "/pipe.mtl").c_str(), 0600);
    const std::string obj = dir + "/part.obj";
    const std::string text = std::string("mtllib pipe.mtl\n") + TRIANGLE_OBJ;
    // The OBJ names pipe.mtl without a folder, so it has to lie beside the FIFO.
    fs::copy_file(rok_write_temp("hostile-part.obj", text), obj);
    const run_result r = rokconv({obj, dir + "/part.rok"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(r.timed_out);
    EXPECT_THAT(r.err, ::testing::HasSubstr("pipe.mtl is a FIFO, not a regular file"));
    EXPECT_FALSE(fs::exists(dir + "/part.rok"));
}

// ---- outputs ------------------------------------------------------------------

std::string triangle_rok() { return rok_write_temp("outputs-triangle.rok", rok_join(rok_lines(rok_triangle_model()))); }

// No scratch file is left in the folder.
void expect_no_scratch(const std::string& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Matches the text anywhere in a name, so a planted "private.rok.rokconv-part" counts too.
        EXPECT_EQ(entry.path().filename().string().find("rokconv-"), std::string::npos) << entry.path();
    }
}

TEST(ConvertOutputs, AFailedObjWriteLeavesTheMtlFileThatWasThere) {
    const std::string dir = folder("outputs-fail");
    fs::copy_file(rok_write_temp("outputs-mine.mtl", "mine\n"), dir + "/out.mtl");
    // A folder in place of the OBJ makes that half of the pair impossible to write, while out.mtl
    // could still be replaced.
    fs::create_directory(dir + "/out.obj");
    const run_result r = rokconv({triangle_rok(), dir + "/out.obj"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_THAT(r.err, ::testing::HasSubstr("cannot write " + dir + "/out.obj: a folder"));
    EXPECT_EQ(read_file_bytes(dir + "/out.mtl"), "mine\n");
    EXPECT_TRUE(fs::is_directory(dir + "/out.obj"));
    expect_no_scratch(dir);
}

TEST(ConvertOutputs, LinksAreWrittenThroughAndModesKept) {
    const std::string dir = folder("outputs-keep");
    const std::string obj = rok_write_temp("outputs-tri.obj", TRIANGLE_OBJ);
    // A symbolic link to an existing model, and one to a model not made yet.
    fs::copy_file(rok_write_temp("outputs-old.rok", "old\n"), dir + "/target.rok");
    // Both targets are relative, so they resolve in the link's own folder; later.rok must come
    // into being there.
    fs::create_symlink("target.rok", dir + "/link.rok");
    fs::create_symlink("later.rok", dir + "/dangling.rok");
    // A private model, and a link planted where a careless writer would put
    // its scratch file.
    fs::copy_file(rok_write_temp("outputs-private.rok", "old\n"), dir + "/private.rok");
    // Set after the copy, because copy_file brings the source's permissions along.
    chmod((dir + "/private.rok").c_str(), 0600);
    fs::copy_file(rok_write_temp("outputs-victim", "victim\n"), dir + "/victim");
    fs::create_symlink("victim", dir + "/private.rok.rokconv-part");

    for (const char* name : {"link.rok", "dangling.rok", "private.rok"}) {
        const run_result r = rokconv({obj, dir + "/" + name});
        EXPECT_EQ(r.exit_status, 0) << name << r.err;
    }
    // is_symlink looks at the link itself: a writer that renamed a new file over it would leave a
    // regular file here and the old text in target.rok.
    EXPECT_TRUE(fs::is_symlink(dir + "/link.rok"));
    EXPECT_THAT(read_file_bytes(dir + "/target.rok"), ::testing::StartsWith("ROKU4"));
    EXPECT_TRUE(fs::is_symlink(dir + "/dangling.rok"));
    EXPECT_THAT(read_file_bytes(dir + "/later.rok"), ::testing::StartsWith("ROKU4"));
    struct stat st;
    ASSERT_EQ(stat((dir + "/private.rok").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_THAT(read_file_bytes(dir + "/private.rok"), ::testing::StartsWith("ROKU4"));
    EXPECT_EQ(read_file_bytes(dir + "/victim"), "victim\n");
    // The planted link has to go first, or expect_no_scratch would report it.
    fs::remove(dir + "/private.rok.rokconv-part");
    expect_no_scratch(dir);
}

TEST(ConvertOutputs, ObjAndMtlAppearTogether) {
    const std::string dir = folder("outputs-pair");
    const run_result r = rokconv({triangle_rok(), dir + "/pair.obj"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The OBJ refers to its materials by bare file name, so it is complete only with pair.mtl next
    // to it.
    EXPECT_THAT(read_file_bytes(dir + "/pair.obj"), ::testing::HasSubstr("mtllib pair.mtl\n"));
    EXPECT_THAT(read_file_bytes(dir + "/pair.mtl"), ::testing::HasSubstr("newmtl palette_0\n"));
    expect_no_scratch(dir);
}

}  // namespace
