// (to be written)
#include "viewer/viewer.h"
const char* const moxelfx_usage = "";
int moxelfx_main(int, char**) { return 0; }
