// The contained child's confinement: descriptors, Landlock and seccomp,
// through the kernel's own interfaces (raw system calls and a BPF filter).
#include "process/confine.h"
#include "host/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/audit.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// ---- descriptors --------------------------------------------------------------

// Every descriptor from 4 up, without close_range where the kernel (before
// 5.9) lacks it: the numbers are read from /proc/self/fd first.
void close_from_four() {
#ifdef __NR_close_range
    if (syscall(__NR_close_range, 4u, ~0u, 0u) == 0) return;
#endif
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        for (int fd = 4; fd < 1024; ++fd) close(fd);
        return;
    }
    std::vector<int> open_fds;
    for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (fd >= 4 && fd != dirfd(dir)) open_fds.push_back(fd);
    }
    closedir(dir);
    for (int fd : open_fds) close(fd);
}

// ---- Landlock ---------------------------------------------------------------------

// The rights of later versions than the system's headers may name.
constexpr uint64_t FS_TRUNCATE = 1ull << 14;   // version 3
constexpr uint64_t FS_IOCTL_DEV = 1ull << 15;  // version 5
constexpr uint64_t NET_BIND_TCP = 1ull << 0;   // version 4
constexpr uint64_t NET_CONNECT_TCP = 1ull << 1;
constexpr uint64_t SCOPE_ABSTRACT_UNIX_SOCKET = 1ull << 0;  // version 6
constexpr uint64_t SCOPE_SIGNAL = 1ull << 1;

// The ruleset's attributes as the newest kernels take them; older ones are
// given only the leading fields they know.
struct ruleset_attributes {
    uint64_t handled_access_fs;
    uint64_t handled_access_net;
    uint64_t scoped;
};

// Every call given all four arguments: the kernel reads flags from the
// last, which must be 0.
long landlock_call(long number, long a, long b, long c) { return syscall(number, a, b, c, 0L); }

#ifndef __NR_landlock_create_ruleset
#define __NR_landlock_create_ruleset 444
#define __NR_landlock_add_rule 445
#define __NR_landlock_restrict_self 446
#endif

// Every file system right the version knows: each one handled is denied
// unless a rule allows it.
uint64_t handled_fs_rights(int abi) {
    uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // version 1: execute to make symlinks
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) rights |= FS_TRUNCATE;
    if (abi >= 5) rights |= FS_IOCTL_DEV;
    return rights;
}

// A rule that lets the child read beneath what path names (a folder: its
// files and subfolders; a file: itself). False when path cannot be opened.
bool allow_reading(int ruleset, const std::string& path, uint64_t rights) {
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    landlock_path_beneath_attr beneath = {};
    beneath.allowed_access = rights;
    beneath.parent_fd = fd;
    const long added =
        landlock_call(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, reinterpret_cast<long>(&beneath));
    close(fd);
    return added == 0;
}

void landlock_restrict(const std::string& readable) {
    const int abi = confine_landlock_abi();
    if (abi < 1) return;
    ruleset_attributes attributes = {handled_fs_rights(abi), 0, 0};
    size_t size = sizeof attributes.handled_access_fs;
    if (abi >= 4) {
        attributes.handled_access_net = NET_BIND_TCP | NET_CONNECT_TCP;
        size += sizeof attributes.handled_access_net;
    }
    if (abi >= 6) {
        attributes.scoped = SCOPE_ABSTRACT_UNIX_SOCKET | SCOPE_SIGNAL;
        size += sizeof attributes.scoped;
    }
    const long ruleset =
        landlock_call(__NR_landlock_create_ruleset, reinterpret_cast<long>(&attributes), static_cast<long>(size), 0);
    if (ruleset < 0) return;
    const int fd = static_cast<int>(ruleset);
    if (!readable.empty()) {
        // The file itself too: a name that is a link into another folder
        // still reads.
        allow_reading(fd, host_folder_of(readable), LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR);
        allow_reading(fd, readable, LANDLOCK_ACCESS_FS_READ_FILE);
    }
    landlock_call(__NR_landlock_restrict_self, fd, 0, 0);
    close(fd);
}

// ---- seccomp ----------------------------------------------------------------------

#if defined(__x86_64__)
constexpr uint32_t OWN_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t OWN_ARCH = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t OWN_ARCH = 0;  // no filter on other architectures
#endif

// What the filter does with one system call.
enum class verdict {
    deny,          // fails with EPERM
    missing,       // fails with ENOSYS, so that the C library falls back (clone3 to clone)
    flags_unset,   // allowed when none of the bits of value are set in argument arg
    flags_set,     // allowed when all of the bits of value are set in argument arg
    equals_value,  // allowed when argument arg is value (this process's own id)
};

struct call_rule {
    long number;
    verdict what;
    int arg;
    uint32_t value;
};

std::vector<call_rule> call_rules() {
    const uint32_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    const uint32_t self = static_cast<uint32_t>(getpid());
    std::vector<call_rule> rules = {
        {__NR_execve, verdict::deny, 0, 0},
        {__NR_execveat, verdict::deny, 0, 0},
        {__NR_socket, verdict::deny, 0, 0},
        {__NR_socketpair, verdict::deny, 0, 0},
        {__NR_connect, verdict::deny, 0, 0},
        {__NR_bind, verdict::deny, 0, 0},
        {__NR_listen, verdict::deny, 0, 0},
        {__NR_accept, verdict::deny, 0, 0},
        {__NR_accept4, verdict::deny, 0, 0},
        {__NR_clone, verdict::flags_set, 0, CLONE_THREAD},
        {__NR_clone3, verdict::missing, 0, 0},
        {__NR_ptrace, verdict::deny, 0, 0},
        {__NR_process_vm_readv, verdict::deny, 0, 0},
        {__NR_process_vm_writev, verdict::deny, 0, 0},
        {__NR_pidfd_open, verdict::deny, 0, 0},
        {__NR_pidfd_getfd, verdict::deny, 0, 0},
        {__NR_pidfd_send_signal, verdict::deny, 0, 0},
        {__NR_kill, verdict::equals_value, 0, self},
        {__NR_tgkill, verdict::equals_value, 0, self},
        {__NR_tkill, verdict::equals_value, 0, self},
        {__NR_rt_sigqueueinfo, verdict::equals_value, 0, self},
        {__NR_rt_tgsigqueueinfo, verdict::equals_value, 0, self},
        {__NR_openat, verdict::flags_unset, 2, writing},
        {__NR_openat2, verdict::deny, 0, 0},
        {__NR_open_by_handle_at, verdict::deny, 0, 0},
        {__NR_io_uring_setup, verdict::deny, 0, 0},
        {__NR_bpf, verdict::deny, 0, 0},
        {__NR_perf_event_open, verdict::deny, 0, 0},
        {__NR_userfaultfd, verdict::deny, 0, 0},
        {__NR_unshare, verdict::deny, 0, 0},
        {__NR_setns, verdict::deny, 0, 0},
        {__NR_mount, verdict::deny, 0, 0},
        {__NR_keyctl, verdict::deny, 0, 0},
        {__NR_add_key, verdict::deny, 0, 0},
        {__NR_request_key, verdict::deny, 0, 0},
    };
#ifdef __NR_fork
    rules.push_back({__NR_fork, verdict::deny, 0, 0});
    rules.push_back({__NR_vfork, verdict::deny, 0, 0});
    rules.push_back({__NR_open, verdict::flags_unset, 1, writing});
    rules.push_back({__NR_creat, verdict::deny, 0, 0});
#endif
    return rules;
}

sock_filter statement(uint16_t code, uint32_t k) { return BPF_STMT(code, k); }
sock_filter jump(uint16_t code, uint32_t k, size_t to_true, size_t to_false) {
    return BPF_JUMP(code, k, static_cast<uint8_t>(to_true), static_cast<uint8_t>(to_false));
}

// The low 32 bits of argument k (ids and flags fit them).
uint32_t argument_offset(int k) {
    const uint32_t at = static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * k);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return at + 4;
#else
    return at;
#endif
}

constexpr uint32_t RET_ALLOW = SECCOMP_RET_ALLOW;
constexpr uint32_t RET_EPERM = SECCOMP_RET_ERRNO | EPERM;
constexpr uint32_t RET_ENOSYS = SECCOMP_RET_ERRNO | ENOSYS;

// The program: the architecture checked, then one comparison per rule
// jumping forward to a shared answer (allow, EPERM, ENOSYS) or to the
// rule's own test of an argument.
std::vector<sock_filter> filter_program() {
    const std::vector<call_rule> rules = call_rules();
    std::vector<sock_filter> p;
    p.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, OWN_ARCH, 1, 0));
    p.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    p.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    // Where the shared answers and the argument tests will stand.
    const size_t compare_at = p.size();
#if defined(__x86_64__)
    const size_t first_rule = compare_at + 1;  // the x32 numbering, refused as a whole
#else
    const size_t first_rule = compare_at;
#endif
    const size_t allow_at = first_rule + rules.size(), eperm_at = allow_at + 1, enosys_at = allow_at + 2;
    size_t test_at = allow_at + 3;
#if defined(__x86_64__)
    p.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, eperm_at - (compare_at + 1), 0));
#endif
    std::vector<sock_filter> tests;
    for (const call_rule& r : rules) {
        const size_t here = p.size() + 1;
        size_t to = eperm_at;
        if (r.what == verdict::missing) to = enosys_at;
        if (r.what != verdict::deny && r.what != verdict::missing) {
            to = test_at;
            test_at += 4;
            // load the argument; test; allow; refuse
            tests.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argument_offset(r.arg)));
            if (r.what == verdict::flags_unset) tests.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, r.value, 1, 0));
            if (r.what == verdict::flags_set) tests.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, r.value, 0, 1));
            if (r.what == verdict::equals_value) tests.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, r.value, 0, 1));
            tests.push_back(statement(BPF_RET | BPF_K, RET_ALLOW));
            tests.push_back(statement(BPF_RET | BPF_K, RET_EPERM));
        }
        p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(r.number), to - here, 0));
    }
    p.push_back(statement(BPF_RET | BPF_K, RET_ALLOW));
    p.push_back(statement(BPF_RET | BPF_K, RET_EPERM));
    p.push_back(statement(BPF_RET | BPF_K, RET_ENOSYS));
    p.insert(p.end(), tests.begin(), tests.end());
    return p;
}

void seccomp_restrict() {
    if (OWN_ARCH == 0) return;
    std::vector<sock_filter> program = filter_program();
    const sock_fprog fprog = {static_cast<unsigned short>(program.size()), program.data()};
    syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog);
}

}  // namespace

int confine_descriptors(int keep_fd) {
    if (keep_fd != 3) {
        dup2(keep_fd, 3);
        if (keep_fd > 3) close(keep_fd);
    }
    close_from_four();
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd >= 0) {
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        close(null_fd);
    }
    return 3;
}

void confine_process(const std::string& readable) {
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    landlock_restrict(readable);
    seccomp_restrict();
}

int confine_landlock_abi() {
    const long abi = landlock_call(__NR_landlock_create_ruleset, 0, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi < 0 ? 0 : static_cast<int>(abi);
}
