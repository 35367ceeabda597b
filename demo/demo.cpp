// (to be written)
#include "demo/demo.h"
const char* const dithdemo_usage = "";
void dithdemo_main() {}
