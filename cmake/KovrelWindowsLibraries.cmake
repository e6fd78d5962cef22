# The libraries of the Windows build, from the prefix scripts/windows-deps.sh
# fills (KOVREL_WINDOWS_PREFIX, also searched through the toolchain file).
find_path(KOVREL_NLOHMANN_INCLUDE nlohmann/json.hpp REQUIRED)

set(KOVREL_ICU "")

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${KOVREL_NLOHMANN_INCLUDE})

# One file each: the C and C++ runtimes and the threads library inside.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows 7 and later; the wide (UTF-16) forms of every call.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)

# Gives a Windows program its manifest and version resource.
function(kovrel_windows_resources target description)
  set(KOVREL_PROGRAM ${target})
  set(KOVREL_DESCRIPTION "${description}")
  set(KOVREL_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(KOVREL_ICON_LINE "${ARGN}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in ${KOVREL_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
