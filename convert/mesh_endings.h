// The endings of the mesh files that the converter on the web page takes,
// lower case without their dots: those the mesh library of the native
// converter reads (rokconv --formats), which a test holds alike. The page's
// file picker and its list of endings are made from this list too
// (web/CMakeLists.txt reads it).
#pragma once

constexpr const char* MESH_PAGE_ENDINGS[] = {
    "3d",     "3ds", "3mf",  "ac",       "ac3d", "acc",  "amf",  "ase", "ask", "assbin",  "b3d",       "blend",
    "bsp",    "bvh", "cob",  "csm",      "dae",  "dxf",  "enff", "fbx", "glb", "gltf",    "hmp",       "ifc",
    "ifczip", "iqm", "irr",  "irrmesh",  "lwo",  "lws",  "lxo",  "md2", "md3", "md5anim", "md5camera", "md5mesh",
    "mdc",    "mdl", "mesh", "mesh.xml", "mot",  "ms3d", "ndo",  "nff", "obj", "off",     "ogex",      "pk3",
    "ply",    "pmx", "prj",  "q3o",      "q3s",  "raw",  "scn",  "sib", "smd", "step",    "stl",       "stp",
    "ter",    "uc",  "vta",  "x",        "x3d",  "x3db", "xgl",  "xml", "zae", "zgl"};
