# Windows build, before the targets: compiler settings, the runtime, the header-only libraries.
if(TARVIX_SANITIZE)
  message(FATAL_ERROR "the sanitizers are not available for the Windows build")
endif()
enable_language(RC)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# Doubles are computed as doubles, as on x86-64. The x87 unit's default keeps intermediate results
# in 80 bits, and a sum at the edge of a rule's tolerance (0.162 + 0.839 against 1.00) then comes
# out on the other side.
add_compile_options(-msse2 -mfpmath=sse)

# The C++ library is linked into every module. The unwinder stays one shared DLL beside them:
# with its own static copy in each module, an exception thrown in one module (the configuration's
# save in vemo.dll) could not be caught in another (tarvix-check.exe), and the program would end.
add_link_options(-static-libstdc++ -shared-libgcc)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_dw2-1.dll
                OUTPUT_VARIABLE TARVIX_GCC_DLL OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${TARVIX_GCC_DLL}" OR NOT EXISTS "${TARVIX_GCC_DLL}")
  message(FATAL_ERROR "libgcc_s_dw2-1.dll of the MinGW-w64 compiler not found")
endif()

# The header-only libraries of the command-line host come from the build machine. Only their own
# folders go on the include path, never the machine's /usr/include with its Linux C headers.
set(TARVIX_FREMD ${CMAKE_BINARY_DIR}/fremd)
find_path(TARVIX_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
find_path(TARVIX_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT TARVIX_NLOHMANN_INCLUDE OR NOT TARVIX_CLI11_INCLUDE)
  message(FATAL_ERROR "nlohmann-json3-dev and libcli11-dev are needed for the Windows build")
endif()
file(COPY ${TARVIX_NLOHMANN_INCLUDE}/nlohmann ${TARVIX_CLI11_INCLUDE}/CLI DESTINATION ${TARVIX_FREMD}/include)

# The package's own version file, beside a configuration that names only the copied headers.
find_file(TARVIX_JSON_VERSION_FILE nlohmann_jsonConfigVersion.cmake
          PATHS /usr/share/cmake/nlohmann_json /usr/lib/cmake/nlohmann_json NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT TARVIX_JSON_VERSION_FILE)
  message(FATAL_ERROR "nlohmann_jsonConfigVersion.cmake of nlohmann-json3-dev not found")
endif()
file(COPY ${TARVIX_JSON_VERSION_FILE} DESTINATION ${TARVIX_FREMD}/nlohmann_json)
file(WRITE ${TARVIX_FREMD}/nlohmann_json/nlohmann_jsonConfig.cmake "\
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${TARVIX_FREMD}/include)
endif()
")
set(nlohmann_json_DIR ${TARVIX_FREMD}/nlohmann_json CACHE PATH "nlohmann_json for the Windows build" FORCE)
