// tinyobjloader's code, for the web page's converter: the machine's
// library holds it compiled for the machine only, its header holds it for
// every build.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
