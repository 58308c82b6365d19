# Windows build, after the targets: library names, exports, version resource, runtime DLL and the
# tests that run under Wine.

# The resource compiler of Tarvix.dll takes none of the compiler's options.
get_target_property(tarvix_optionen tarvix COMPILE_OPTIONS)
set(tarvix_nur_cxx "")
foreach(o IN LISTS tarvix_optionen)
  list(APPEND tarvix_nur_cxx "$<$<COMPILE_LANGUAGE:CXX>:${o}>")
endforeach()
set_property(TARGET tarvix PROPERTY COMPILE_OPTIONS "${tarvix_nur_cxx}")

# vemo.dll: the plug-in, the program and the tests use all of it. The unwinder DLL goes beside it.
set_target_properties(vemo PROPERTIES PREFIX "" OUTPUT_NAME vemo)
target_link_options(vemo PRIVATE -Wl,--export-all-symbols)
add_custom_command(TARGET vemo POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TARVIX_GCC_DLL} $<TARGET_FILE_DIR:vemo>)

# Tarvix.dll with its version resource; its exports come from a module-definition file written
# just before the link from the version script of the Linux plug-in and the plug-in's objects.
set_target_properties(tarvix PROPERTIES PREFIX "" OUTPUT_NAME Tarvix)
target_sources(tarvix PRIVATE ${CMAKE_SOURCE_DIR}/plugin/tarvix.rc)
set(TARVIX_DEF ${CMAKE_BINARY_DIR}/Tarvix.def)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/tarvix_objekte.txt CONTENT "$<JOIN:$<TARGET_OBJECTS:tarvix_objs>,\n>\n")
add_custom_command(TARGET tarvix PRE_LINK
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJEKTLISTE=${CMAKE_BINARY_DIR}/tarvix_objekte.txt
          -DEXPORTS_MAP=${CMAKE_SOURCE_DIR}/plugin/exports.map
          -DAUSGABE=${TARVIX_DEF} -P ${CMAKE_SOURCE_DIR}/cmake/windows_exports_def.cmake
  VERBATIM)
target_link_options(tarvix PRIVATE ${TARVIX_DEF})

foreach(ziel tarvix_core_objs tarvix_core tarvix_core_ohne_simdjson tarvix_cli_objs)
  target_include_directories(${ziel} SYSTEM PUBLIC ${TARVIX_FREMD}/include)
endforeach()

# ---- tests (run under Wine; tests/windows/run_wine_tests.sh compares with the Linux build) ----
enable_testing()

# The version resource read back through the Windows version API, and the version functions.
add_executable(tarvix_version_test ${CMAKE_SOURCE_DIR}/tests/windows/version_check.cpp)
target_link_libraries(tarvix_version_test PRIVATE version ntdll)
target_include_directories(tarvix_version_test PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(tarvix_version_test tarvix)
add_test(NAME windows_version_resource COMMAND tarvix_version_test $<TARGET_FILE:tarvix>)

add_test(NAME windows_exports
  COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/check_exports_pe.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:tarvix>)
add_test(NAME windows_host_imports
  COMMAND ${CMAKE_SOURCE_DIR}/tests/plugin/check_host_imports.sh ${CMAKE_SOURCE_DIR}/tests/plugin/host_operations.txt
          --pe ${CMAKE_OBJDUMP} $<TARGET_FILE:tarvix> $<TARGET_FILE_NAME:vemo>)

# The unit tests that use no POSIX interface, built with GoogleTest from its Debian sources and
# run under Wine: the platform, the toolkit, the rules and the loader as Windows runs them.
find_path(TARVIX_GTEST_QUELLEN googletest/CMakeLists.txt PATHS /usr/src/googletest
          NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(TARVIX_GTEST_QUELLEN)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${TARVIX_GTEST_QUELLEN} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -Wno-error)
  endforeach()
  # The win32 thread model of the compiler has no std::mutex, which GoogleTest's Notification
  # uses; it gets one built on a Windows event.
  target_compile_definitions(gtest PUBLIC GTEST_HAS_NOTIFICATION_=1)
  target_compile_options(gtest PUBLIC -include ${CMAKE_SOURCE_DIR}/tests/windows/gtest_notification.h)

  set(tarvix_posix_muster "#include <(unistd|dlfcn|spawn|fcntl|dirent|poll|pthread)\\.h>|#include <sys/")
  file(GLOB_RECURSE tarvix_test_header CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.h)
  foreach(h IN LISTS tarvix_test_header)
    file(READ ${h} inhalt)
    if(inhalt MATCHES "${tarvix_posix_muster}")
      get_filename_component(n ${h} NAME)
      string(REPLACE "." "\\." n "${n}")
      string(APPEND tarvix_posix_muster "|#include \"[^\"]*${n}\"")
    endif()
  endforeach()
  file(GLOB_RECURSE tarvix_test_quellen CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
  set(tarvix_windows_tests "")
  foreach(q IN LISTS tarvix_test_quellen)
    file(READ ${q} inhalt)
    if(NOT inhalt MATCHES "${tarvix_posix_muster}")
      list(APPEND tarvix_windows_tests ${q})
    endif()
  endforeach()

  add_executable(tarvix_tests ${tarvix_windows_tests})
  target_include_directories(tarvix_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(tarvix_tests PRIVATE tarvix_static tarvix_cli gtest_main gmock)
  target_compile_definitions(tarvix_tests PRIVATE
    TARVIX_PLUGIN_PFAD="$<TARGET_FILE:tarvix>" TARVIX_CHECK_PFAD="$<TARGET_FILE:tarvix-check>"
    TARVIX_QUELLEN="${CMAKE_SOURCE_DIR}")
  target_include_directories(tarvix_tests SYSTEM PRIVATE ${TARVIX_FREMD}/include)
  add_dependencies(tarvix_tests tarvix tarvix-check)
  add_test(NAME windows_unit_tests COMMAND tarvix_tests --gtest_brief=1)
endif()

# A plug-in that hands every call on to Tarvix.dll beside it but ends the process on a marked
# case: for the crash test of the batch workers under Wine (tests/windows/crash_batch.py).
add_library(tarvix_crashing SHARED ${CMAKE_SOURCE_DIR}/tests/robust/crashing_plugin.cpp)
target_link_libraries(tarvix_crashing PRIVATE vemo)
set_target_properties(tarvix_crashing PROPERTIES PREFIX "")
add_dependencies(tarvix_crashing tarvix)
