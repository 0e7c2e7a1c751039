# Header-only libraries from Debian's packages, for the native and the Windows build alike:
# trelk_json (nlohmann-json3-dev) and trelk_stb (stb_image_write.h of libstb-dev).
#
# A cross build must not search /usr/include, which holds the headers of the build machine's
# own C library; it gets a folder of its own in the build tree that holds only links to these
# libraries' folders.

find_path(TRELK_STB_INCLUDE_DIR stb_image_write.h
          PATHS /usr/include/stb PATH_SUFFIXES stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(trelk_stb INTERFACE)
target_include_directories(trelk_stb SYSTEM INTERFACE ${TRELK_STB_INCLUDE_DIR})

add_library(trelk_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
    find_path(TRELK_JSON_PARENT nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
              NO_DEFAULT_PATH REQUIRED)
    set(only_json ${CMAKE_BINARY_DIR}/debian-headers)
    file(MAKE_DIRECTORY ${only_json})
    file(CREATE_LINK ${TRELK_JSON_PARENT}/nlohmann ${only_json}/nlohmann SYMBOLIC)
    target_include_directories(trelk_json SYSTEM INTERFACE ${only_json})
else()
    find_package(nlohmann_json 3 REQUIRED)
    target_link_libraries(trelk_json INTERFACE nlohmann_json::nlohmann_json)
endif()
