// The writer's named scratch files, which a signal that ends the program
// must not leave behind. While one is held, each ending signal whose action
// is still the default is caught: the held files are removed, and the
// signal then ends the program as it would have. A signal handled by
// someone else is left to them: the terminal display's own handler removes
// the held files too (file_output_remove_scratch_files), and one that does
// not end the program (the window's) must not lose a file still written.
//
// A held file is made, renamed or removed, and held or let go, with the
// ending signals blocked, so that a handler never finds a file made but not
// held yet, nor one held that is in place already.
#pragma once
#include <csignal>

// Blocks the ending signals; the mask before, for scratch_unblock.
sigset_t scratch_block();
void scratch_unblock(const sigset_t& before);

// Holds the named file; its slot, or -1 when the name is too long for one
// or every slot is taken (a signal then leaves the file). Signals blocked.
int scratch_hold(const char* name);

// Lets go of a slot; -1 does nothing. Signals blocked.
void scratch_release(int slot);

// Removes every held file. Safe in a signal handler.
void scratch_remove_held();
