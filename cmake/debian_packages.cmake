# Debian packages made by CPack (make deb): tarvix (program, plug-in, platform library, data,
# manual page, completion, service unit), python3-tarvix (the Python module) and tarvix-dev (the
# checking core's static library, headers, CMake package and pkg-config file).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvix)
set(CPACK_PACKAGE_VENDOR "The Tarvix developers")
set(CPACK_PACKAGE_CONTACT "Tarvix developers <tarvix@tarvix.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tarvix python3-tarvix dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarvix.invalid/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_TARVIX_PACKAGE_NAME tarvix)
set(CPACK_COMPONENT_TARVIX_DESCRIPTION "plausibility check of the German annual VAT return
Tarvix checks the German annual VAT return (form USt2A, assessment years 1998
to 2009) as the plausibility check of a tax-filing client: header data,
canonical field values, 135 logical rules and the bank details, each violation
reported as an error number with the fields it concerns.

This package holds the command-line program tarvix-check (single cases,
batches of JSON Lines, reports in HTML, JUnit XML and JSON, an HTTP service
with its systemd unit, installed but not enabled), the plug-in library and
the platform library it is loaded into.")
# The platform library loads the unwinder libgcc_s at a process's first exception, and our
# binaries' packed relocations need the loader of glibc 2.36 (GLIBC_ABI_DT_RELR): the package's
# computed dependencies, which come from the symbols imported, name neither.
set(CPACK_DEBIAN_TARVIX_PACKAGE_DEPENDS "libgcc-s1, libc6 (>= 2.36)")
set(CPACK_DEBIAN_TARVIX_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/tarvix/postrm)
set(CPACK_DEBIAN_TARVIX_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PYTHON3-TARVIX_PACKAGE_NAME python3-tarvix)
set(CPACK_DEBIAN_PYTHON3-TARVIX_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON3-TARVIX_DEPENDS tarvix)
set(CPACK_DEBIAN_PYTHON3-TARVIX_PACKAGE_DEPENDS "python3 (>= 3.11), python3 (<< 3.12)")
set(CPACK_DEBIAN_PYTHON3-TARVIX_PACKAGE_RECOMMENDS "python3-pandas, python3-dask, python3-distributed")
set(CPACK_COMPONENT_PYTHON3-TARVIX_DESCRIPTION "plausibility check of the German annual VAT return (Python 3)
Tarvix checks the German annual VAT return (form USt2A, assessment years 1998
to 2009) as the plausibility check of a tax-filing client.

This package holds the Python 3 module tarvix: the checker in the Python
process, on pandas data frames and, with tarvix.dask, spread over the workers
of a Dask cluster.")
set(CPACK_DEBIAN_PYTHON3-TARVIX_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/python3-tarvix/postinst
  ${CMAKE_SOURCE_DIR}/packaging/debian/python3-tarvix/prerm)
set(CPACK_DEBIAN_PYTHON3-TARVIX_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME tarvix-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS tarvix)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "nlohmann-json3-dev, libsimdjson-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "plausibility check of the German annual VAT return (development files)
Tarvix checks the German annual VAT return (form USt2A, assessment years 1998
to 2009) as the plausibility check of a tax-filing client.

This package holds the checking core for C++ programs that check cases in
their own process: its static library and headers, a CMake package
(find_package(Tarvix), target Tarvix::core) and a pkg-config file.")

include(CPack)
