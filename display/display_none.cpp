// The headless display: shows nothing and has no keyboard of its own, so a
// run ends when the key script is used up. Pictures still come out through
// --record and --output.
#include "display/display.h"

namespace {
bool none_open(const char*, const char*, bool) { return true; }
void none_present(const uint8_t*) {}
bool none_wait_input() { return false; }
void none_close() {}
}  // namespace

const host_display display_none = {"none", none_open, none_present, none_wait_input, none_close};
