# Installation in the layout Debian has (under any prefix): programs in bin/, our two libraries in
# lib/<multiarch>/tarvix/ (where tarvix-check finds the plug-in by default), data in share/tarvix/,
# documentation in share/doc/tarvix/, and a CMake package and a pkg-config file for programs that
# check cases in their own process through the checking core.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TARVIX_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tarvix)
set(TARVIX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tarvix)
set(TARVIX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tarvix)
set(TARVIX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvix)
# Debian keeps unit files in /lib/systemd/system; under another prefix they go below it.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(TARVIX_SYSTEMD_UNITDIR /lib/systemd/system)
else()
  set(TARVIX_SYSTEMD_UNITDIR lib/systemd/system)
endif()

# An installed program finds the plug-in, and the platform library its data, relative to itself.
file(RELATIVE_PATH tarvix_bin_zu_plugin /${CMAKE_INSTALL_BINDIR} /${TARVIX_INSTALL_LIBDIR})
file(RELATIVE_PATH tarvix_lib_zu_daten /${TARVIX_INSTALL_LIBDIR} /${TARVIX_INSTALL_DATADIR})
target_compile_definitions(tarvix_core_objs PRIVATE TARVIX_PLUGIN_INSTALLIERT="${tarvix_bin_zu_plugin}")
target_compile_definitions(tarvix_cli_objs PRIVATE TARVIX_MODULE_INSTALLIERT="${tarvix_bin_zu_plugin}")
file(RELATIVE_PATH tarvix_bin_zu_daten /${CMAKE_INSTALL_BINDIR} /${TARVIX_INSTALL_DATADIR})
target_compile_definitions(vemo_objs PRIVATE VEMO_DATEN_INSTALLIERT="${tarvix_lib_zu_daten}"
  VEMO_DATEN_INSTALLIERT_PROGRAMM="${tarvix_bin_zu_daten}")

# Installed programs find our libraries relative to themselves, so the tree can move as a whole.
# The run path is the same in the build folder (everything in bin/) and in an installation:
# tarvix-check looks in the installation's library folder first, then beside itself. A build run
# path that install rewrites would be padded with an empty entry (the current folder), where the
# loader then looks for every system library first, in a dozen subfolders each.
file(RELATIVE_PATH tarvix_bin_zu_lib /${CMAKE_INSTALL_BINDIR} /${TARVIX_INSTALL_LIBDIR})
# tarvix-check on Linux carries the platform and needs no run path.
if(NOT TARVIX_PLATTFORM_IM_PROGRAMM)
  set_target_properties(tarvix-check PROPERTIES INSTALL_RPATH "$ORIGIN/${tarvix_bin_zu_lib}:$ORIGIN"
    BUILD_WITH_INSTALL_RPATH ON)
endif()
set_target_properties(tarvix vemo PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS tarvix-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tarvix)
install(TARGETS tarvix LIBRARY DESTINATION ${TARVIX_INSTALL_LIBDIR} COMPONENT tarvix NAMELINK_SKIP)
# The service module and the fast reader's module beside the plug-in, finding the platform library there.
foreach(modul tarvix_serve_modul tarvix_leser_modul)
  if(TARGET ${modul})
    set_target_properties(${modul} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
    install(TARGETS ${modul} LIBRARY DESTINATION ${TARVIX_INSTALL_LIBDIR} COMPONENT tarvix)
  endif()
endforeach()
install(TARGETS vemo EXPORT TarvixTargets
  LIBRARY DESTINATION ${TARVIX_INSTALL_LIBDIR} COMPONENT tarvix NAMELINK_SKIP)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/data/ DESTINATION ${TARVIX_INSTALL_DATADIR} COMPONENT tarvix)

# Documentation, manual page (made from the help text), shell completion, service unit.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tarvix)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT tarvix
  FILES_MATCHING PATTERN "*.json")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarvix-check.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tarvix-check COMPONENT tarvix)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarvix-serve.service
  DESTINATION ${TARVIX_SYSTEMD_UNITDIR} COMPONENT tarvix)
find_program(TARVIX_HELP2MAN help2man)
if(TARVIX_HELP2MAN)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tarvix-check.1.gz
    COMMAND ${TARVIX_HELP2MAN} --no-info --no-discard-stderr --section 1
            --name "plausibility check of the German annual VAT return"
            --version-string ${PROJECT_VERSION} --output ${CMAKE_BINARY_DIR}/tarvix-check.1 $<TARGET_FILE:tarvix-check>
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/tarvix-check.1
    DEPENDS tarvix-check tarvix
    VERBATIM)
  add_custom_target(tarvix_manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/tarvix-check.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/tarvix-check.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tarvix)
endif()

# The checking core for embedding: its static library, the headers it needs and the package files.
set_target_properties(tarvix_core PROPERTIES EXPORT_NAME core)
install(TARGETS tarvix_core EXPORT TarvixTargets
  ARCHIVE DESTINATION ${TARVIX_INSTALL_LIBDIR} COMPONENT dev)
foreach(ordner core host plugin platform/case platform/vemoutil)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${ordner}/ DESTINATION ${TARVIX_INSTALL_INCLUDEDIR}/${ordner}
    COMPONENT dev FILES_MATCHING PATTERN "*.h")
endforeach()
install(EXPORT TarvixTargets NAMESPACE Tarvix:: DESTINATION ${TARVIX_INSTALL_CMAKEDIR} COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/packaging/TarvixConfig.cmake.in
  ${CMAKE_BINARY_DIR}/TarvixConfig.cmake INSTALL_DESTINATION ${TARVIX_INSTALL_CMAKEDIR}
  PATH_VARS TARVIX_INSTALL_LIBDIR TARVIX_INSTALL_DATADIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TarvixConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TarvixConfig.cmake ${CMAKE_BINARY_DIR}/TarvixConfigVersion.cmake
  DESTINATION ${TARVIX_INSTALL_CMAKEDIR} COMPONENT dev)
configure_file(${CMAKE_SOURCE_DIR}/packaging/tarvix.pc.in ${CMAKE_BINARY_DIR}/tarvix.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tarvix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# Every package carries its copyright file and changelog, as Debian's policy has them.
set(tarvix_changelog ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${tarvix_changelog}
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${tarvix_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(tarvix_changelog ALL DEPENDS ${tarvix_changelog})
foreach(paket tarvix python3-tarvix tarvix-dev)
  set(komponente ${paket})
  if(paket STREQUAL "tarvix-dev")
    set(komponente dev)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${tarvix_changelog}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${paket} COMPONENT ${komponente})
endforeach()

# The Python module for Debian's python3: the package in dist-packages, finding our libraries in
# their folder through its run path (the plug-in beside the platform library, the data beside them).
if(TARGET _tarvix)
  set(TARVIX_PYTHON_INSTALLDIR lib/python3/dist-packages CACHE STRING "Where the Python package tarvix is installed")
  file(RELATIVE_PATH tarvix_python_zu_lib /${TARVIX_PYTHON_INSTALLDIR}/tarvix /${TARVIX_INSTALL_LIBDIR})
  set_target_properties(_tarvix PROPERTIES INSTALL_RPATH "$ORIGIN/${tarvix_python_zu_lib}")
  install(TARGETS _tarvix LIBRARY DESTINATION ${TARVIX_PYTHON_INSTALLDIR}/tarvix COMPONENT python3-tarvix)
  file(GLOB tarvix_python_dateien ${CMAKE_SOURCE_DIR}/python/tarvix/*.py)
  install(FILES ${tarvix_python_dateien} DESTINATION ${TARVIX_PYTHON_INSTALLDIR}/tarvix COMPONENT python3-tarvix)
endif()
