// (to be written)
#include "platform/host.h"
#include <cstdio>
#include <cstdlib>
void host_init(int*, char***, const host_program_info*) {}
// std::exit runs atexit handlers and static destructors and never returns, as [[noreturn]]
// requires.
void host_exit(int status) { std::fflush(stdout); std::exit(status); }
void host_wait_key() {}
void host_set_title_file(const char*) {}
