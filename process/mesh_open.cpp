// The converter as a child process for the viewer: fork, exec and wait,
// with an unnamed file for its output. The converter is killed when the
// viewer ends, however it ends, and nothing named is made, so nothing is
// left behind.
#include "process/mesh_open.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/names.h"
#include "host/utf8.h"

namespace {

// The common endings of the formats the converter reads; rokconv --formats
// lists all of them.
const char* const MESH_ENDINGS[] = {".stl", ".obj", ".ply", ".off", ".gltf", ".glb", ".3mf",  ".amf", ".3ds",
                                    ".dae", ".fbx", ".x",   ".lwo", ".ac",   ".ase", ".ms3d", ".dxf", ".blend"};

// The converter beside this program, else the one on PATH.
std::string converter_path() {
    const std::string& folder = host_program_folder();
    if (!folder.empty()) {
        const std::string beside = folder + "/rokconv";
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return "rokconv";
}

// A file with no name for the model: in memory, or else an unnamed file in
// TMPDIR (or /tmp); from descriptor 3 up, closed on exec. -1 when neither
// can be made.
int unnamed_file() {
    int fd = memfd_create("moxelfx-model", MFD_CLOEXEC);
    if (fd < 0) {
        const char* tmp = std::getenv("TMPDIR");
        fd = open((tmp != nullptr && *tmp == '/') ? tmp : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd >= 0 && fd < 3) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        fd = moved;
    }
    return fd;
}

// Runs rokconv --mesh-view [--up=AXIS] --output-fd=N MESH, the model going to descriptor model_fd,
// with its standard output (its report) dropped and its error stream ours;
// the exit status, or 1 when it cannot run.
int run_converter(const char* mesh, const char* up_axis, int model_fd) {
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        // Killed when the viewer ends; a viewer that ended before this line
        // has already left the child to another.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        fcntl(model_fd, F_SETFD, 0);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) dup2(null_fd, 1);
        const std::string program = converter_path();
        const std::string to = "--output-fd=" + std::to_string(model_fd);
        const std::string up = up_axis != nullptr ? std::string("--up=") + up_axis : "";
        std::vector<const char*> args = {"rokconv", "--mesh-view"};
        if (!up.empty()) args.push_back(up.c_str());
        args.insert(args.end(), {to.c_str(), "--", mesh, nullptr});
        execvp(program.c_str(), const_cast<char* const*>(args.data()));
        std::fprintf(stderr, "%s: cannot run the converter rokconv for %s: %s\n", host_program_name(),
                     host_shown_name(mesh).c_str(), std::strerror(errno));
        _exit(1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 1;
}

std::string open_name;  // what argv[1] points at, for the whole run

}  // namespace

bool process_is_mesh_name(const char* name) {
    const size_t length = std::strlen(name);
    for (const char* ending : MESH_ENDINGS) {
        const size_t n = std::strlen(ending);
        if (length > n && strcasecmp(name + length - n, ending) == 0) return true;
    }
    return false;
}

bool process_open_mesh(int argc, char** argv, const char* up_axis) {
    if (argc < 2 || !process_is_mesh_name(argv[1])) return false;
    const int fd = unnamed_file();
    if (fd < 0) {
        std::fprintf(stderr, "%s: cannot make a file for the converted %s: %s\n", host_program_name(),
                     host_shown_name(argv[1]).c_str(), std::strerror(errno));
        host_exit(1);
    }
    const int status = run_converter(argv[1], up_axis, fd);
    if (status != 0) host_exit(status);
    open_name = host_argument_name(("/proc/self/fd/" + std::to_string(fd)).c_str());
    host_set_stand_in(open_name.c_str(), argv[1]);
    argv[1] = open_name.data();
    return true;
}
