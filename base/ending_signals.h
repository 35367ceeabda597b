// The signals whose default action ends the program and that a handler can
// catch: the ones on which the terminal is put back and the writer's named
// scratch files are removed before the program ends.
#pragma once
#include <csignal>
#include <cstddef>

constexpr int ending_signals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,  SIGBUS,  SIGFPE,
                                  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGXCPU, SIGXFSZ,
                                  SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT};
constexpr size_t ENDING_SIGNAL_COUNT = sizeof ending_signals / sizeof ending_signals[0];
