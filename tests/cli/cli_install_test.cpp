// An installation seen from the outside: this build folder installed with
// cmake --install into a scratch prefix, then the files it puts in place,
// the desktop entry and the thumbnailer run the way a desktop runs them, the
// MIME package compiled by update-mime-database, and the manual pages, which
// must render cleanly and name the same options and keys as --help.
#include <gtest/gtest.h>

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_path.h"

namespace {

namespace fs = std::filesystem;

const char* const PROGRAMS[] = {"moxelfx", "dithdemo", "rokconv"};
const std::string BANNER = "\nMOXEL ver1.0 (c) the moxel port\n\n";
// The cube example: 8 points, 12 lines, 6 faces.
const std::string CUBE_LOADED =
    "\nData Check Start\nROK Header Find\nPOINT data ok :7\n"
    "LINE  data ok :11\nFACE  data ok :6\nData Read....done\n";
// No window and no terminal, as for a thumbnailer in its sandbox.
const run_options HEADLESS = {"", {"DISPLAY=", "WAYLAND_DISPLAY=", "TERM=dumb"}, 120, ""};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The full name of a program on PATH, or "" when it is not there.
std::string find_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// The prefix this build is installed into, once per test process. Its name
// holds a space and a quote, so that every file and run below also shows
// that the installation takes such a folder as one.
struct installation {
    fs::path prefix;
    bool ok = false;
    installation() : prefix(temp_path("install it's")) {
        fs::remove_all(prefix);
        const run_result r = run_program(CMAKE_PATH, {"--install", BUILD_DIR, "--prefix", prefix.string()});
        ok = r.exit_status == 0;
        if (!ok) ADD_FAILURE() << "cmake --install failed:\n" << r.out << r.err;
    }
    ~installation() { fs::remove_all(prefix); }
};

const installation& installed() {
    static const installation once;
    return once;
}

// The value of "Key=" in a desktop or thumbnailer entry.
std::string entry_value(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
}

// An Exec line as a launcher expands it: field codes replaced, the program
// found in the installation's bin folder. Our lines need no quoting.
std::vector<std::string> expand_exec(const std::string& exec,
                                     const std::vector<std::pair<std::string, std::string>>& codes) {
    std::vector<std::string> args;
    std::istringstream words(exec);
    std::string word;
    while (words >> word) {
        for (const auto& [code, value] : codes) {
            for (size_t at = word.find(code); at != std::string::npos; at = word.find(code, at + value.size())) {
                word.replace(at, code.size(), value);
            }
        }
        args.push_back(word);
    }
    return args;
}

run_result run_installed(std::vector<std::string> args, const run_options& options = HEADLESS) {
    const std::string program = (installed().prefix / "bin" / args.front()).string();
    args.erase(args.begin());
    return run_program(program, args, options);
}

std::string example(const char* name) { return (installed().prefix / "share/moxelfx/examples" / name).string(); }

TEST(CliInstall, PutsTheProgramsPagesDesktopFilesAndExamplesInPlace) {
    ASSERT_TRUE(installed().ok);
    const fs::path& p = installed().prefix;
    for (const char* file : {"share/applications/moxelfx.desktop", "share/mime/packages/moxelfx.xml",
                             "share/thumbnailers/moxelfx.thumbnailer", "share/moxelfx/examples/cube.rok",
                             "share/moxelfx/examples/pyramid.rok", "share/moxelfx/examples/torus.rok"}) {
        EXPECT_TRUE(fs::is_regular_file(p / file)) << file;
    }
    // The three programs and their pages, and no tests or tools.
    std::set<std::string> programs, pages;
    for (const auto& entry : fs::directory_iterator(p / "bin")) programs.insert(entry.path().filename());
    for (const auto& entry : fs::directory_iterator(p / "share/man/man1")) pages.insert(entry.path().filename());
    EXPECT_EQ(programs, (std::set<std::string>{"dithdemo", "moxelfx", "rokconv"}));
    EXPECT_EQ(pages, (std::set<std::string>{"dithdemo.1", "moxelfx.1", "rokconv.1"}));
    for (const auto& entry : fs::recursive_directory_iterator(p)) {
        const std::string name = entry.path().filename();
        EXPECT_EQ(name.find("_test"), std::string::npos) << entry.path();
        EXPECT_NE(name.rfind("make_", 0), 0u) << entry.path();
    }
    // The display modules, which the installed viewer finds from its bin folder.
    std::set<std::string> modules;
    for (const auto& entry : fs::directory_iterator(p / "lib/moxel")) modules.insert(entry.path().filename());
    EXPECT_EQ(modules, (std::set<std::string>{"moxel-display-terminal.so", "moxel-display-window.so"}));
    const run_result window =
        run_installed({"moxelfx", "--display=window", "--keys=Esc", "--open=" + example("cube.rok")},
                      {"", {"SDL_VIDEODRIVER=dummy"}, 120, ""});
    EXPECT_EQ(window.exit_status, 0) << window.err;
    EXPECT_EQ(window.out, BANNER + CUBE_LOADED);
    for (const char* program : PROGRAMS) {
        const run_result r = run_installed({program, "--version"});
        EXPECT_EQ(r.exit_status, 0) << program;
        EXPECT_EQ(r.out.rfind(std::string(program) + " ", 0), 0u) << r.out;
    }
}

// ROK files, and the meshes the viewer opens through the converter, under
// shared-mime-info's own names.
const char* const MIME_TYPES = "model/x-rok;model/stl;model/obj;model/3mf;model/gltf+json;model/gltf-binary;";

TEST(CliInstall, DesktopEntryIsValidAndOpensAFullFileName) {
    ASSERT_TRUE(installed().ok);
    const fs::path desktop = installed().prefix / "share/applications/moxelfx.desktop";
    const std::string entry = read_text(desktop);
    EXPECT_EQ(entry_value(entry, "Categories"), "Graphics;3DGraphics;Viewer;");
    EXPECT_EQ(entry_value(entry, "MimeType"), MIME_TYPES);

    // A file manager passes the full name; a name beginning with / must not
    // also be read as an option (here "/t..." would give "Option error.").
    const std::string file = fs::absolute(example("cube.rok")).string();
    ASSERT_EQ(file[0], '/');
    std::vector<std::string> args = expand_exec(entry_value(entry, "Exec"), {{"%f", file}});
    ASSERT_EQ(args.front(), "moxelfx");
    args.insert(args.begin() + 1, "--display=none");
    const run_result r = run_installed(args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, BANNER + CUBE_LOADED);

    const std::string validate = find_tool("desktop-file-validate");
    if (validate.empty()) GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    const run_result check = run_program(validate, {desktop.string()});
    EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
    EXPECT_EQ(check.out.find("error"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("warning"), std::string::npos) << check.out;
}

// The bytes of the [PRIORITY:TYPE] section of a compiled magic file, from
// its first '>' rule up to the next section.
std::string magic_rules(const std::string& magic, const std::string& type) {
    const size_t header = magic.find(":" + type + "]\n");
    if (header == std::string::npos) return "";
    const size_t start = header + type.size() + 3;
    const size_t end = magic.find("\n[", start);
    return magic.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

// Whether the first rule (">OFFSET=" two length bytes, the value, and
// "&MASK" of the same length) holds for the start of data.
bool first_rule_matches(const std::string& rules, const std::string& data) {
    if (rules.size() < 5 || rules[0] != '>') return false;
    const size_t equals = rules.find('=');
    const size_t offset = std::stoul(rules.substr(1, equals - 1));
    const size_t length =
        static_cast<unsigned char>(rules[equals + 1]) * 256u + static_cast<unsigned char>(rules[equals + 2]);
    const std::string value = rules.substr(equals + 3, length);
    const bool masked = rules[equals + 3 + length] == '&';
    const std::string mask = masked ? rules.substr(equals + 4 + length, length) : std::string(length, '\xff');
    if (data.size() < offset + length) return false;
    for (size_t i = 0; i < length; i++) {
        if ((data[offset + i] & mask[i]) != value[i]) return false;
    }
    return true;
}

TEST(CliInstall, MimeDatabaseKnowsRokFilesByNameAndByHeader) {
    ASSERT_TRUE(installed().ok);
    const std::string update = find_tool("update-mime-database");
    if (update.empty()) GTEST_SKIP() << "update-mime-database is not installed (shared-mime-info)";
    const fs::path mime = temp_path("mime");
    fs::remove_all(mime);
    fs::create_directories(mime / "packages");
    fs::copy_file(installed().prefix / "share/mime/packages/moxelfx.xml", mime / "packages/moxelfx.xml");
    const run_result r = run_program(update, {mime.string()});
    ASSERT_EQ(r.exit_status, 0) << r.err;

    // By name: a glob in either case.
    std::string glob;
    std::istringstream globs(read_text(mime / "globs2"));
    for (std::string line; std::getline(globs, line);) {
        if (line.find(":model/x-rok:") != std::string::npos) glob = line.substr(line.rfind(':') + 1);
    }
    EXPECT_EQ(glob, "*.rok");
    EXPECT_EQ(fnmatch(glob.c_str(), "cube.rok", 0), 0);
    EXPECT_EQ(fnmatch(glob.c_str(), "CUBE.ROK", FNM_CASEFOLD), 0);
    EXPECT_NE(read_text(mime / "subclasses").find("model/x-rok text/plain\n"), std::string::npos);

    // By content: the header line at the start, in either case, as the
    // viewer compares keywords.
    const std::string rules = magic_rules(read_text(mime / "magic"), "model/x-rok");
    ASSERT_FALSE(rules.empty());
    for (const char* name : {"cube.rok", "pyramid.rok", "torus.rok"}) {
        EXPECT_TRUE(first_rule_matches(rules, read_text(example(name)))) << name;
    }
    EXPECT_TRUE(first_rule_matches(rules, "roku4\rcube\r"));
    EXPECT_FALSE(first_rule_matches(rules, "ROKU5\rcube\r"));
    EXPECT_FALSE(first_rule_matches(rules, "POINT\rROKU4\r"));
    fs::remove_all(mime);
}

TEST(CliInstall, ThumbnailerMakesAPictureOfTheSizeAsked) {
    ASSERT_TRUE(installed().ok);
    const std::string entry = read_text(installed().prefix / "share/thumbnailers/moxelfx.thumbnailer");
    EXPECT_EQ(entry.rfind("[Thumbnailer Entry]\n", 0), 0u);
    EXPECT_EQ(entry_value(entry, "MimeType"), MIME_TYPES);
    const std::string picture = temp_path("thumbnail.png");
    std::remove(picture.c_str());
    const std::string file = fs::absolute(example("torus.rok")).string();
    const std::vector<std::string> args =
        expand_exec(entry_value(entry, "Exec"), {{"%s", "128"}, {"%o", picture}, {"%i", file}});
    ASSERT_EQ(args.front(), "moxelfx");
    const run_result r = run_installed(args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out.find("Option error."), std::string::npos) << r.out;

    // 640 x 240 shown as 640 x 480 fits 128 x 128 as 128 x 96.
    png_file_info thumbnail;
    ASSERT_TRUE(png_inspect(picture.c_str(), &thumbnail));
    EXPECT_EQ(thumbnail.width, 128u);
    EXPECT_EQ(thumbnail.height, 96u);
    EXPECT_EQ(thumbnail.bit_depth, 8);
    EXPECT_FALSE(thumbnail.paletted);
    std::set<uint8_t> greys;
    for (const auto& row : thumbnail.rows) greys.insert(row.begin(), row.begin() + thumbnail.width);
    EXPECT_TRUE(greys.count(255));  // the background
    EXPECT_GT(greys.size(), 4u);    // and the model in mixed greys
    std::remove(picture.c_str());

    // A 3D-print file gets its thumbnail the same way, through the converter.
    const std::string stl = temp_path("thumbnail-part.stl");
    std::ofstream(stl) << "solid part\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                          "endloop\nendfacet\nendsolid part\n";
    const run_result mesh = run_installed(
        expand_exec(entry_value(entry, "Exec"), {{"%s", "128"}, {"%o", picture}, {"%i", fs::absolute(stl).string()}}));
    EXPECT_EQ(mesh.exit_status, 0) << mesh.err;
    EXPECT_TRUE(png_inspect(picture.c_str(), &thumbnail));
    std::remove(picture.c_str());
    std::remove(stl.c_str());
}

// The terms of the .item lines of a manual source, as --help prints them
// after two spaces: without the * and _ marks. A term with an @NAME@ value
// (the install folder) is left with the text after it alone.
std::vector<std::string> item_terms(const std::string& source) {
    std::vector<std::string> terms;
    std::istringstream lines(read_text(fs::path(MANUAL_SOURCE_DIR) / source));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".item ", 0) != 0) continue;
        std::string term = "  ";
        bool in_value = false;
        for (size_t i = 6; i < line.size(); i++) {
            if (line[i] == '@') {
                in_value = !in_value;
                term.clear();
            } else if (line[i] == '\\' && i + 1 < line.size()) {
                term += line[++i];
            } else if (!in_value && line[i] != '*' && line[i] != '_') {
                term += line[i];
            }
        }
        terms.push_back(term);
    }
    return terms;
}

// The page as man shows it in plain ASCII, or "" without man.
std::string rendered_page(const std::string& page) {
    const std::string man = find_tool("man");
    if (man.empty()) return "";
    const run_options plain = {"", {"LC_ALL=C", "MANWIDTH=200", "MANPAGER=cat", "PAGER=cat"}, 120, ""};
    return run_program(man, {"--no-justification", "--no-hyphenation", "-l", page}, plain).out;
}

TEST(CliInstall, HelpAndManualPageNameTheSameOptionsKeysStatusesAndFiles) {
    ASSERT_TRUE(installed().ok);
    const std::vector<std::string> host_terms = item_terms("host.txt");
    ASSERT_GT(host_terms.size(), 10u);
    for (const char* program : PROGRAMS) {
        std::vector<std::string> terms = item_terms(std::string(program) + ".txt");
        ASSERT_GT(terms.size(), 5u) << program;
        terms.insert(terms.end(), host_terms.begin(), host_terms.end());
        const run_result help = run_installed({program, "--help"});
        EXPECT_EQ(help.exit_status, 0);
        const std::string page = rendered_page((installed().prefix / "share/man/man1" / program).string() + ".1");
        for (const std::string& term : terms) {
            EXPECT_NE(help.out.find(term), std::string::npos) << program << " --help lacks " << term;
            if (!page.empty()) {
                EXPECT_NE(page.find(term), std::string::npos) << program << "(1) lacks " << term;
            }
        }
    }
}

TEST(CliInstall, ManualPagesRenderWithoutWarnings) {
    ASSERT_TRUE(installed().ok);
    const std::string groff = find_tool("groff"), man = find_tool("man");
    if (groff.empty() && man.empty()) GTEST_SKIP() << "neither man nor groff is installed";
    for (const char* program : PROGRAMS) {
        const std::string page = (installed().prefix / "share/man/man1" / program).string() + ".1";
        if (!groff.empty()) {
            const run_result r = run_program(groff, {"-ww", "-man", "-z", page});
            EXPECT_EQ(r.exit_status, 0) << program;
            EXPECT_EQ(r.err, "") << program;
        }
        if (!man.empty()) {
            const run_options plain = {"", {"LC_ALL=C", "MANPAGER=cat", "PAGER=cat"}, 120, ""};
            const run_result r = run_program(man, {"--warnings", "-l", page}, plain);
            EXPECT_EQ(r.exit_status, 0) << program;
            EXPECT_EQ(r.err, "") << program;
            EXPECT_NE(r.out.find("NAME"), std::string::npos) << program;
            EXPECT_NE(r.out.find("EXIT STATUS"), std::string::npos) << program;
        }
    }
}

// The arguments of each run of a stand-in for cmake that make install
// calls: one line each, a line "----" after every run.
std::vector<std::vector<std::string>> cmake_runs(const fs::path& log) {
    std::vector<std::vector<std::string>> runs(1);
    std::istringstream lines(read_text(log));
    for (std::string line; std::getline(lines, line);) {
        if (line == "----") {
            runs.emplace_back();
        } else {
            runs.back().push_back(line);
        }
    }
    runs.pop_back();
    return runs;
}

// make install hands PREFIX to CMake as one argument, whatever the shell
// would make of it, and refuses, before anything is configured, a prefix
// that CMake would read as a list.
TEST(CliInstall, MakeInstallTakesThePrefixAsOneFolder) {
    const std::string make = find_tool("make");
    if (make.empty()) GTEST_SKIP() << "make is not installed";
    const fs::path stub = temp_path("cmake-stub");
    fs::remove_all(stub);
    fs::create_directories(stub);
    const fs::path log = stub / "runs";
    std::ofstream(stub / "cmake") << "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done >>'" << log.string()
                                  << "'\necho ---- >>'" << log.string() << "'\n";
    fs::permissions(stub / "cmake", fs::perms::owner_all);
    const std::string build = (stub / "build").string();
    const char* path = std::getenv("PATH");
    const run_options options = {
        "",
        {"PATH=" + stub.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"), "MAKEFLAGS=", "DESTDIR="},
        120,
        ""};
    struct install_case {
        std::string prefix;
        bool refused;
    };
    const install_case cases[] = {
        {"/opt/my tools", false},
        {"/opt/it's  mine", false},
        {"/opt/\"quoted\" back\\slash *?", false},
        {"/opt/a;b", true},
    };
    for (const install_case& c : cases) {
        fs::remove(log);
        // Without deps: the check of the build's packages is not the subject.
        const run_result r = run_program(
            make, {"-C", SOURCE_DIR, "-o", "deps", "install", "PREFIX=" + c.prefix, "BUILD=" + build}, options);
        const std::vector<std::vector<std::string>> runs = cmake_runs(log);
        if (c.refused) {
            EXPECT_NE(r.exit_status, 0) << c.prefix;
            EXPECT_NE(r.err.find("PREFIX"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("semicolon"), std::string::npos) << r.err;
            EXPECT_TRUE(runs.empty()) << c.prefix;
            continue;
        }
        EXPECT_EQ(r.exit_status, 0) << c.prefix << "\n" << r.err;
        ASSERT_EQ(runs.size(), 3u) << c.prefix;
        const std::vector<std::string>& configure = runs[0];
        std::string shown;
        for (const std::string& arg : configure) shown += " [" + arg + "]";
        EXPECT_NE(std::find(configure.begin(), configure.end(), "-DCMAKE_INSTALL_PREFIX=" + c.prefix), configure.end())
            << c.prefix << ": cmake" << shown;
        EXPECT_EQ(runs[2], (std::vector<std::string>{"--install", build})) << c.prefix;
    }
    fs::remove_all(stub);
}

// The manual page of a build configured for a folder with a space and a
// quote: the folder of the examples shown as it is, and the example command
// that opens one of them runs as shown, here on the installed programs.
TEST(CliInstall, ManualPageNamesAFolderWithASpaceAsItIs) {
    ASSERT_TRUE(installed().ok);
    const std::string sh = find_tool("sh");
    if (find_tool("man").empty() || sh.empty()) GTEST_SKIP() << "man or sh is not installed";
    const fs::path page = temp_path("moxelfx.1");
    const std::string datadir = (installed().prefix / "share").string();
    const run_result made = run_program(MAKE_MANUAL_PATH, {fs::path(MANUAL_SOURCE_DIR) / "moxelfx.txt", "--man", page,
                                                           "--set", "VERSION=1", "--set", "DATADIR=" + datadir});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    std::string folder_line, example_line;
    std::istringstream lines(rendered_page(page));
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        line.erase(0, start);
        if (line == datadir + "/moxelfx/examples/") folder_line = line;
        if (line.rfind("moxelfx --open=", 0) == 0) example_line = line;
    }
    std::remove(page.c_str());
    EXPECT_FALSE(folder_line.empty()) << "no line naming " << datadir << "/moxelfx/examples/";
    ASSERT_FALSE(example_line.empty());
    const char* path = std::getenv("PATH");
    run_options options = HEADLESS;
    options.env.push_back("PATH=" + (installed().prefix / "bin").string() + ":" + (path != nullptr ? path : "/bin"));
    const run_result r = run_program(sh, {"-c", example_line + " --display=none"}, options);
    EXPECT_EQ(r.exit_status, 0) << example_line << "\n" << r.err;
    EXPECT_NE(r.out.find("Data Read....done"), std::string::npos) << example_line << "\n" << r.out;
}

}  // namespace
