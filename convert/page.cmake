# The converter for the web page (mesh_page.h): the same core, built with
# emscripten as rokconv.js and rokconv.wasm, which web/ puts in the page's
# folder and the page loads only when a mesh is opened. The fast readers' header-only
# libraries (tinyobjloader, fast_float) come from the machine's packages,
# their headers alone copied into the build folder, apart from the
# machine's other headers; the mesh library and the shape-keeping
# simplifier are WebAssembly builds from npm that the page runs (web/).
find_path(MOXEL_TINYOBJ_INCLUDE tiny_obj_loader.h PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(MOXEL_FASTFLOAT_INCLUDE fast_float/fast_float.h PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(machine_headers ${CMAKE_BINARY_DIR}/machine_headers)
file(COPY ${MOXEL_TINYOBJ_INCLUDE}/tiny_obj_loader.h ${MOXEL_FASTFLOAT_INCLUDE}/fast_float
     DESTINATION ${machine_headers})

add_library(rok_writer STATIC rok_writer.cpp)

add_executable(rokconv main_page.cpp cli.cpp mesh_page.cpp mesh_scene.cpp mesh_common.cpp mesh_axis.cpp polygon_split.cpp
               mesh_to_rok.cpp mesh_checks.cpp simplify.cpp simplify_page.cpp cluster.cpp fast_mesh.cpp fast_stl.cpp
               fast_ply.cpp fast_off.cpp fast_obj.cpp tinyobj_page.cpp report_page.cpp conversion_report.cpp
               output.cpp)
target_include_directories(rokconv SYSTEM PRIVATE ${machine_headers})
target_link_libraries(rokconv PRIVATE rok_writer model render host files)
# The OBJ reader stops tinyobjloader by throwing; a mesh too big for the
# page's memory ends in std::bad_alloc, which the converter reports.
target_compile_options(rokconv PRIVATE -fexceptions -Oz -flto)
set(page_js ${CMAKE_SOURCE_DIR}/web/rokconv_page.js)
target_link_options(rokconv PRIVATE
  -fexceptions -Oz -flto -sMALLOC=emmalloc
  -sMODULARIZE=1 -sEXPORT_NAME=createRokconv
  -sEXIT_RUNTIME=1            # exit() reaches the page's onExit with its status
  -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1        # the page writes the mesh files before the start
  "-sEXPORTED_RUNTIME_METHODS=['FS']"
  -sENVIRONMENT=worker        # run by web/convert_worker.js
  --js-library ${page_js})
set_target_properties(rokconv PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/programs LINK_DEPENDS ${page_js})
