// The viewer program on model files that try to break it, run as a child
// process headless and without keys: each file must end with the loader's
// message and status, or load, draw its first frame and end with status 0
// when the (empty) key script is used up. Never a signal, never a hang.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "tests/support/hostile_models.h"
#include "tests/support/rok_text.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_path.h"

namespace {

// Model files are named by relative paths: an absolute one starts with "/"
// and would be scanned as an option as well.
std::string relative(const std::string& path) {
    return std::filesystem::relative(path, std::filesystem::current_path()).string();
}

run_result moxelfx(const std::string& model, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"--display=none", "--encoding=utf8", model};
    args.insert(args.end(), options.begin(), options.end());
    run_options limits;
    limits.timeout_seconds = 120;
    return run_program(MOXELFX_PATH, args, limits);
}

// What the program printed after its banner (a newline, the name and
// version, a credit and an empty line); the whole output when the banner is
// missing.
std::string after_banner(const std::string& out) {
    if (out.rfind("\nMOXEL ver1.0 ", 0) != 0) return out;
    const size_t end = out.find("\n\n", 1);
    return end == std::string::npos ? out : out.substr(end + 2);
}

void expect_end(const hostile_file& file, const std::vector<std::string>& options = {}) {
    const run_result r = moxelfx(relative(rok_write_temp("hostile_" + file.name + ".rok", file.bytes)), options);
    ASSERT_TRUE(r.started) << file.name;
    EXPECT_FALSE(r.timed_out) << file.name;
    EXPECT_EQ(r.signal, 0) << file.name << "\n" << r.err;
    const std::string out = after_banner(r.out);
    if (file.exact) {
        EXPECT_EQ(r.exit_status, file.status) << file.name << "\n" << r.err;
        EXPECT_EQ(out, file.out) << file.name;
    } else {
        EXPECT_TRUE(hostile_end_allowed(r.exit_status, out))
            << file.name << ": status " << r.exit_status << ", printed\n"
            << out << "\n"
            << r.err;
    }
}

void expect_ends(const std::vector<hostile_file>& files, const std::vector<std::string>& options = {}) {
    for (const hostile_file& file : files) expect_end(file, options);
}

TEST(CliHostile, EachWayOfRefusingAFile) { expect_ends(hostile_failure_classes()); }

TEST(CliHostile, ModelThatIsAFolderOrNamedByNothingCannotBeOpened) {
    const std::string folder = relative(std::filesystem::path(rok_write_temp("hostile_probe", "")).parent_path());
    for (const std::string& name : {folder, std::string()}) {
        const run_result r = moxelfx(name);
        EXPECT_EQ(r.exit_status, 2) << name;
        EXPECT_EQ(after_banner(r.out), "\tMOXELHX.exe [input.rok]\n") << name;
    }
}

TEST(CliHostile, CutsOfAModel) { expect_ends(hostile_cuts(hostile_base_model(), 13)); }

TEST(CliHostile, ZeroBlocks) { expect_ends(hostile_zero_blocks(hostile_base_model(), 37)); }

TEST(CliHostile, NumbersOutOfEveryRange) {
    expect_ends(hostile_number_files());
    expect_ends(hostile_number_files(), {"-b65535", "-c-1", "-x-32768", "-y32767", "-z12345"});
    expect_ends(hostile_number_files(), {"-w", "-b30000", "-c127"});
}

TEST(CliHostile, IndicesOutsideTheStore) {
    expect_ends(hostile_index_files());
    expect_ends(hostile_index_files(), {"-w"});
}

TEST(CliHostile, OverlongLines) { expect_ends(hostile_long_line_files()); }

TEST(CliHostile, SectionsAtTheRecordLimitAndOneMore) {
    expect_ends(hostile_limit_files());
    expect_ends(hostile_limit_files(), {"-w"});
}

TEST(CliHostile, Noise) { expect_ends(hostile_noise_files()); }

// ---- Situations around the model and the pictures ---------------------------
//
// Each case runs the program in a folder of its own (CASE below), made
// afresh, and checks its status, the reason it gives on standard error and
// what it leaves in that folder: every name in it, so that a scratch file
// left behind or a picture written where none should be shows as well.

namespace fs = std::filesystem;

const std::string OLD_PICTURE = "an old picture that must stay as it is";
const std::string MODEL = "model.rok";

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string model_text() { return rok_join(rok_lines(rok_triangle_model())); }

// Folders deeper than the longest name the system takes for a path
// (PATH_MAX, 4096): twenty names of 250 characters, made one by one.
const std::string LONG_NAME(250, 'n');
constexpr int LONG_DEPTH = 20;

// The chain of long folders under dir; returns its full name.
std::string make_deep_folders(const fs::path& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    std::string full = dir.string();
    for (int i = 0; i < LONG_DEPTH && fd >= 0; i++) {
        mkdirat(fd, LONG_NAME.c_str(), 0755);
        const int next = openat(fd, LONG_NAME.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        full += "/" + LONG_NAME;
    }
    if (fd >= 0) {
        const std::string text = model_text();
        const int model = openat(fd, MODEL.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(model, 0);
        if (model >= 0) {
            EXPECT_EQ(write(model, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            close(model);
        }
        close(fd);
    }
    return full;
}

// Shell commands that go down the chain one folder at a time (cd with the
// whole name would be refused as too long).
std::string cd_deep() {
    std::string commands;
    for (int i = 0; i < LONG_DEPTH; i++) commands += "cd -P " + LONG_NAME + " && ";
    return commands;
}

// What a name must hold afterwards.
enum class holds { anything, old_picture, new_picture, model, folder };

struct left_file {
    std::string name;  // relative to CASE
    holds content;
};

struct situation {
    const char* what;
    std::function<void(const fs::path& dir)> setup;  // in CASE, before the run
    std::vector<std::string> args;                   // "{CASE}" stands for the case folder's full name
    std::string shell;                               // commands run before the program (sh), or empty
    int status;
    std::string reason;            // standard error must hold this line ("" for none), "{CASE}" as above
    std::vector<left_file> left;   // exactly the names in CASE afterwards (deep folders aside)
    bool no_option_error = false;  // the program must not read its file name as an option
};

void put_model(const fs::path& dir) { write_bytes(dir / MODEL, model_text()); }
void put_old_picture(const fs::path& dir) { write_bytes(dir / "out.png", OLD_PICTURE); }

std::string with_case(std::string arg, const std::string& dir) {
    const size_t at = arg.find("{CASE}");
    if (at != std::string::npos) arg.replace(at, 6, dir);
    return arg;
}

// Every name under dir, relative to it, sorted; the deep folders are not
// descended into.
std::vector<std::string> names_under(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code failure;
    for (auto it = fs::recursive_directory_iterator(dir, failure); it != fs::recursive_directory_iterator();
         it.increment(failure)) {
        if (failure) break;
        const fs::path name = it->path().lexically_relative(dir);
        names.push_back(name.string());
        if (it->path().filename() == LONG_NAME) it.disable_recursion_pending();
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool is_display_png(const fs::path& path) {
    png_file_info info;
    return png_inspect(path.c_str(), &info) && info.width > 0 && info.height > 0;
}

void expect_situation(const situation& c, size_t number) {
    SCOPED_TRACE(c.what);
    const fs::path dir = temp_path("situation-" + std::to_string(number));
    run_program("/bin/rm", {"-rf", dir.string()});
    fs::create_directories(dir);
    if (c.setup) c.setup(dir);

    std::vector<std::string> args = {"--display=none", "--encoding=utf8"};
    for (const std::string& arg : c.args) args.push_back(with_case(arg, dir.string()));
    run_options options;
    options.cwd = dir.string();
    options.timeout_seconds = 60;
    std::string program = MOXELFX_PATH;
    if (!c.shell.empty()) {
        args.insert(args.begin(), {"-c", c.shell + "exec \"$@\"", "sh", MOXELFX_PATH});
        program = "/bin/sh";
    }
    const run_result r = run_program(program, args, options);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    if (c.reason.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_THAT(r.err, ::testing::HasSubstr(with_case(c.reason, dir.string()) + "\n"));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    if (c.no_option_error) {
        EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("Option error.")));
        EXPECT_THAT(r.out, ::testing::HasSubstr("Data Read....done\n"));
    }

    std::vector<std::string> want;
    for (const left_file& f : c.left) want.push_back(f.name);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_under(dir), want);
    for (const left_file& f : c.left) {
        const fs::path path = dir / f.name;
        switch (f.content) {
            case holds::anything: break;
            case holds::old_picture: EXPECT_EQ(read_bytes(path), OLD_PICTURE) << f.name; break;
            case holds::new_picture: EXPECT_TRUE(is_display_png(path)) << f.name; break;
            case holds::model: EXPECT_EQ(read_bytes(path), model_text()) << f.name; break;
            case holds::folder: EXPECT_TRUE(fs::is_directory(path)) << f.name; break;
        }
    }
    run_program("/bin/rm", {"-rf", dir.string()});
}

// No room for any byte: every write of a file fails ("File too large"), as on
// a full disk, and the signal that would end the program is ignored.
const std::string NO_ROOM = "trap '' XFSZ; ulimit -f 0; ";

// Fifty key presses: a run that went on after a failed frame would try to
// write many more.
std::string many_keys() {
    std::string keys = "--keys=Up";
    for (int i = 1; i < 50; i++) keys += ",Up";
    return keys;
}

TEST(CliHostile, SituationsAroundTheModelAndThePictures) {
    const std::string png_bytes = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(200, 'x');
    const std::vector<situation> cases = {
        // Models that cannot be read: the open-failure path at once, no picture.
        {"missing model",
         nullptr,
         {"--output=out.png", "missing.rok"},
         "",
         2,
         "moxelfx: cannot open missing.rok: No such file or directory",
         {}},
        {"folder as the model",
         [](const fs::path& d) { fs::create_directory(d / "models"); },
         {"--output=out.png", "models"},
         "",
         2,
         "moxelfx: cannot open models: it is a folder",
         {{"models", holds::folder}}},
        {"FIFO as the model, with no writer",
         [](const fs::path& d) { mkfifo((d / "pipe.rok").c_str(), 0644); },
         {"--output=out.png", "pipe.rok"},
         "",
         2,
         "moxelfx: cannot open pipe.rok: it is a FIFO, not a regular file",
         {{"pipe.rok", holds::anything}}},
        {"link to /dev/zero as the model",
         [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "zero.rok"); },
         {"--output=out.png", "zero.rok"},
         "",
         2,
         "moxelfx: cannot open zero.rok: it is a character device, not a regular file",
         {{"zero.rok", holds::anything}}},
        {"sparse 2 GiB file as the model",
         [](const fs::path& d) {
             write_bytes(d / "huge.rok", "");
             fs::resize_file(d / "huge.rok", uint64_t{2} << 30);
         },
         {"--output=out.png", "huge.rok"},
         "",
         2,
         "moxelfx: cannot open huge.rok: it is too big to be a ROK model (2147483648 bytes; a model has at most "
         "268435456)",
         {{"huge.rok", holds::anything}}},
        // Files that are no model: the loader's status and message, the
        // reason, and the old picture untouched.
        {"a PNG picture as the model",
         [png_bytes](const fs::path& d) {
             write_bytes(d / "photo.png", png_bytes);
             put_old_picture(d);
         },
         {"--output=out.png", "photo.png"},
         "",
         255,
         "moxelfx: photo.png is not a ROK model: no ROKU4 header line",
         {{"photo.png", holds::anything}, {"out.png", holds::old_picture}}},
        {"a model cut inside its line section",
         [](const fs::path& d) {
             std::vector<std::string> lines = rok_lines(rok_triangle_model());
             lines.resize(16 + 3 * 8 + 1 + 4);  // header, points, LINE0, one line record
             write_bytes(d / "cut.rok", rok_join(lines));
         },
         {"--output=out.png", "cut.rok"},
         "",
         255,
         "moxelfx: cut.rok: the file ends inside the line section (line 45)",
         {{"cut.rok", holds::anything}}},
        {"a model cut inside its face section",
         [](const fs::path& d) {
             // The check pass counts faces to the end of the file; the load
             // pass then finds too many and names the file and the line.
             std::vector<std::string> lines = rok_lines(rok_triangle_model());
             lines.resize(16 + 3 * 8 + 1 + 3 * 4 + 1 + 3);  // ... LINE0, three lines, FACE0, part of a face
             write_bytes(d / "cut.rok", rok_join(lines));
         },
         {"--output=out.png", "cut.rok"},
         "",
         255,
         "moxelfx: cut.rok: the file ends inside the face section (line 57)",
         {{"cut.rok", holds::anything}}},
        {"thumbnailer on a broken file",
         [png_bytes](const fs::path& d) { write_bytes(d / "photo.png", png_bytes); },
         {"--resolution=128,128", "--output=thumb.png", "--open={CASE}/photo.png"},
         "",
         255,
         "moxelfx: {CASE}/photo.png is not a ROK model: no ROKU4 header line",
         {{"photo.png", holds::anything}}},
        // Pictures that cannot be written: the host's status 3.
        {"--output to /dev/full",
         put_model,
         {"--output=/dev/full", MODEL},
         "",
         3,
         "moxelfx: cannot write /dev/full: it is a character device, not a regular file",
         {{MODEL, holds::model}}},
        {"--output to a folder",
         [](const fs::path& d) {
             put_model(d);
             fs::create_directory(d / "out.png");
         },
         {"--output=out.png", MODEL},
         "",
         3,
         "moxelfx: cannot write out.png: it is a folder",
         {{MODEL, holds::model}, {"out.png", holds::folder}}},
        {"--output into a missing folder",
         put_model,
         {"--output=nowhere/out.png", MODEL},
         "",
         3,
         "moxelfx: cannot write nowhere/out.png: No such file or directory",
         {{MODEL, holds::model}}},
        {"--output through a link into a missing folder",
         [](const fs::path& d) {
             put_model(d);
             fs::create_symlink("nowhere/out.png", d / "link.png");
         },
         {"--output=link.png", MODEL},
         "",
         3,
         "moxelfx: cannot write link.png: No such file or directory",
         {{MODEL, holds::model}, {"link.png", holds::anything}}},
        {"--output over a picture with no room left",
         [](const fs::path& d) {
             put_model(d);
             put_old_picture(d);
         },
         {"--output=out.png", MODEL},
         NO_ROOM,
         3,
         "moxelfx: cannot write out.png: File too large",
         {{MODEL, holds::model}, {"out.png", holds::old_picture}}},
        {"--record with no room left stops at its first frame",
         [](const fs::path& d) {
             put_model(d);
             fs::create_directory(d / "frames");
             write_bytes(d / "frames" / "0001.png", OLD_PICTURE);
         },
         {"--record=frames", many_keys(), MODEL},
         NO_ROOM,
         3,
         "moxelfx: cannot write frames/0001.png: File too large",
         {{MODEL, holds::model}, {"frames", holds::folder}, {"frames/0001.png", holds::old_picture}}},
        // Pictures that can: a new one in place of the old, through a link.
        {"--output replaces a picture",
         [](const fs::path& d) {
             put_model(d);
             put_old_picture(d);
         },
         {"--output=out.png", MODEL},
         "",
         0,
         "",
         {{MODEL, holds::model}, {"out.png", holds::new_picture}}},
        {"--output through a link writes the linked file",
         [](const fs::path& d) {
             put_model(d);
             fs::create_directory(d / "real");
             write_bytes(d / "real" / "out.png", OLD_PICTURE);
             fs::create_symlink("real/out.png", d / "link.png");
         },
         {"--output=link.png", MODEL},
         "",
         0,
         "",
         {{MODEL, holds::model},
          {"link.png", holds::new_picture},
          {"real", holds::folder},
          {"real/out.png", holds::new_picture}}},
        {"--output through a link to a file not made yet makes that file",
         [](const fs::path& d) {
             put_model(d);
             fs::create_directory(d / "real");
             fs::create_symlink("real/out.png", d / "link.png");
         },
         {"--output=link.png", MODEL},
         "",
         0,
         "",
         {{MODEL, holds::model},
          {"link.png", holds::new_picture},
          {"real", holds::folder},
          {"real/out.png", holds::new_picture}}},
        // --open, which must never hand over a name read as an option.
        {"--open in a removed current folder",
         [](const fs::path& d) {
             put_model(d);
             fs::create_directory(d / "gone");
         },
         {"--output={CASE}/out.png", "--open={CASE}/model.rok"},
         "cd gone && rmdir ../gone && ",
         0,
         "",
         {{MODEL, holds::model}, {"out.png", holds::new_picture}},
         true},
        {"--open of a file whose full name is longer than any path",
         [](const fs::path& d) { make_deep_folders(d); },
         {"--output={CASE}/out.png", "--open={CASE}/" +
                                         [] {
                                             std::string name;
                                             for (int i = 0; i < LONG_DEPTH; i++) name += LONG_NAME + "/";
                                             return name + MODEL;
                                         }()},
         cd_deep(),
         0,
         "",
         {{LONG_NAME, holds::folder}, {"out.png", holds::new_picture}},
         true},
        {"--open from a folder deeper than any path",
         [](const fs::path& d) {
             make_deep_folders(d);
             put_model(d);
         },
         {"--output={CASE}/out.png", "--open={CASE}/model.rok"},
         cd_deep(),
         0,
         "",
         {{LONG_NAME, holds::folder}, {MODEL, holds::model}, {"out.png", holds::new_picture}},
         true},
        {"--open of a relative name that starts with -",
         [](const fs::path& d) { write_bytes(d / "-w.rok", model_text()); },
         {"--output=out.png", "--open=-w.rok"},
         "",
         0,
         "",
         {{"-w.rok", holds::model}, {"out.png", holds::new_picture}},
         true},
    };
    for (size_t i = 0; i < cases.size(); i++) expect_situation(cases[i], i);
}

// ---- Names that try to drive the terminal -----------------------------------
//
// A file named with escape sequences (one sets the terminal's title, one its
// colour) must reach standard error escaped, never raw, from the viewer, its
// --open, its pictures and the converter; so must bytes that are not UTF-8,
// while Japanese stays as it is.

const std::string HOSTILE = "\x1B]2;owned\a\x1B[31m";
const std::string HOSTILE_SHOWN = "\\033]2;owned\\a\\033[31m";

struct name_case {
    const char* what;
    const char* program;  // MOXELFX_PATH or ROKCONV_PATH
    std::function<void(const fs::path& dir)> setup;
    std::vector<std::string> args;
    int status;
    std::string reason;  // standard error must hold this line
};

TEST(CliHostile, NamesWithControlCharactersReachStandardErrorEscaped) {
    const std::string model = HOSTILE + ".rok";
    const std::string mesh = HOSTILE + ".obj";
    const auto put = [](const std::string& name, const std::string& bytes) {
        return [name, bytes](const fs::path& d) { write_bytes(d / name, bytes); };
    };
    const std::vector<name_case> cases = {
        {"viewer, missing model",
         MOXELFX_PATH,
         nullptr,
         {model},
         2,
         "moxelfx: cannot open " + HOSTILE_SHOWN + ".rok: No such file or directory"},
        {"viewer, a file that is no model",
         MOXELFX_PATH,
         put(model, "not a model\n"),
         {model},
         255,
         "moxelfx: " + HOSTILE_SHOWN + ".rok is not a ROK model: no ROKU4 header line"},
        {"viewer, --open of a file that is no model",
         MOXELFX_PATH,
         put(model, "not a model\n"),
         {"--open=" + model},
         255,
         "moxelfx: " + HOSTILE_SHOWN + ".rok is not a ROK model: no ROKU4 header line"},
        {"viewer, --output into a missing folder",
         MOXELFX_PATH,
         put(MODEL, model_text()),
         {"--output=" + HOSTILE + "/out.png", MODEL},
         3,
         "moxelfx: cannot write " + HOSTILE_SHOWN + "/out.png: No such file or directory"},
        {"viewer, a host option it does not know",
         MOXELFX_PATH,
         nullptr,
         {"--" + HOSTILE, MODEL},
         2,
         "moxelfx: unknown host option --" + HOSTILE_SHOWN + " (see moxelfx --help)"},
        {"viewer, Japanese next to bytes that are not UTF-8",
         MOXELFX_PATH,
         nullptr,
         {"立方体\xFF\xFE.rok"},
         2,
         "moxelfx: cannot open 立方体\\xff\\xfe.rok: No such file or directory"},
        {"converter, a mesh it cannot read",
         ROKCONV_PATH,
         put(mesh, "garbage\n"),
         {mesh, "out.rok"},
         1,
         "rokconv: cannot read " + HOSTILE_SHOWN + ".obj: "},
        {"viewer, --open of that mesh, through the converter",
         MOXELFX_PATH,
         put(mesh, "garbage\n"),
         {"--open=" + mesh},
         1,
         "rokconv: cannot read " + HOSTILE_SHOWN + ".obj: "},
        {"converter, an output it cannot take",
         ROKCONV_PATH,
         nullptr,
         {MODEL, HOSTILE + ".txt"},
         2,
         "rokconv: the output file must end in .obj or .rok, not " + HOSTILE_SHOWN + ".txt (see rokconv --help)"},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        const name_case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path dir = temp_path("names-" + std::to_string(i));
        run_program("/bin/rm", {"-rf", dir.string()});
        fs::create_directories(dir);
        if (c.setup) c.setup(dir);
        std::vector<std::string> args = c.args;
        if (std::string(c.program) == MOXELFX_PATH) args.insert(args.begin(), {"--display=none", "--encoding=utf8"});
        run_options options;
        options.cwd = dir.string();
        options.timeout_seconds = 60;
        const run_result r = run_program(c.program, args, options);
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exit_status, c.status) << r.err;
        EXPECT_EQ(r.err.find_first_of("\x1B\a"), std::string::npos) << r.err;
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.reason)) << r.err;
        run_program("/bin/rm", {"-rf", dir.string()});
    }
}

}  // namespace
