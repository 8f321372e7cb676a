# SPDX-License-Identifier: Apache-2.0
# What cmake --install puts where, the host developer's kit, and the Debian packages.
#
# Three components: "runtime" (the host, orvane-db, the shared libraries, the module,
# the demo settings, the desktop entry), "tools" (orvane-capture) and "dev" (the
# headers a host includes, the CMake package and the pkg-config file). cpack makes one
# .deb of each for a quick look; the Debian packages proper are debian/'s
# (scripts/package).
include_guard(GLOBAL)
include(CMakePackageConfigHelpers)

install(TARGETS orvane orvane-db orvane-server
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
# orvane-server's unit and an example of its settings, for /etc/orvane/server.conf.
install(FILES ${PROJECT_SOURCE_DIR}/server/daemon/orvane-server.service
  DESTINATION lib/systemd/system COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/server/daemon/server.conf
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane/examples COMPONENT runtime)
# The scripted capture links Qt Test: a tool of its own, kept out of the runtime.
install(TARGETS orvane-capture
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
# Loaded by the module and the host; nobody outside links them, so they lie beside the
# module, out of the linker's search path, with no link name (the build tree has the
# same layout). The module and the programs find them through their RUNPATH.
set(_orvane_private_rpath "$ORIGIN" "$ORIGIN/${ORVANE_LIBDIR_FROM_MODULEDIR}")
set_target_properties(orvane-appserver orvane-framework orvane-remote orvane-protocol PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${ORVANE_INSTALL_MODULEDIR}
  INSTALL_RPATH "${_orvane_private_rpath}")
set_property(TARGET DUzOzaru APPEND PROPERTY INSTALL_RPATH "$ORIGIN")
foreach(_program orvane orvane-db orvane-capture orvane-server)
  set_property(TARGET ${_program} APPEND PROPERTY INSTALL_RPATH "$ORIGIN/${ORVANE_MODULEDIR_FROM_BIN}")
endforeach()
install(TARGETS orvane-appserver orvane-framework orvane-remote orvane-protocol
  LIBRARY DESTINATION ${ORVANE_INSTALL_MODULEDIR} COMPONENT runtime NAMELINK_SKIP)
# A build folder made before they moved still holds them beside the public ones, first
# on the build RUNPATH: such stale copies would be loaded instead of the new ones.
file(GLOB _orvane_stale ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR}/liborvane-appserver.so*
                        ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR}/liborvane-framework.so*
                        ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR}/liborvane-remote.so*
                        ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR}/liborvane-protocol.so*)
if(_orvane_stale)
  file(REMOVE ${_orvane_stale})
endif()

# The kit: what a host needs to load the module, pass it texts and catch its errors.
set_target_properties(orvane-com PROPERTIES EXPORT_NAME com)
set_target_properties(orvane-rtl PROPERTIES EXPORT_NAME rtl)
set_target_properties(duzozaru-api PROPERTIES EXPORT_NAME duzozaru)
set_target_properties(DUzOzaru PROPERTIES EXPORT_NAME module)
set(_orvane_includedir ${CMAKE_INSTALL_INCLUDEDIR}/orvane)
foreach(_target orvane-com orvane-rtl duzozaru-api)
  # Installed under their path in the tree, so a host's includes read as ours do.
  target_include_directories(${_target} INTERFACE $<INSTALL_INTERFACE:${_orvane_includedir}>)
  get_target_property(_headers ${_target} ORVANE_HEADERS)
  foreach(_header ${_headers})
    get_filename_component(_sub ${_header} DIRECTORY)
    # The module's own header is the kit's front door: orvane/duzozaru.h.
    if(_sub STREQUAL "module/include")
      set(_sub "")
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/${_header} DESTINATION ${_orvane_includedir}/${_sub} COMPONENT dev)
  endforeach()
endforeach()
install(TARGETS orvane-com orvane-rtl duzozaru-api EXPORT OrvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(TARGETS DUzOzaru EXPORT OrvaneTargets
  LIBRARY DESTINATION ${ORVANE_INSTALL_MODULEDIR} COMPONENT runtime)

set(_orvane_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/Orvane)
install(EXPORT OrvaneTargets NAMESPACE Orvane:: DESTINATION ${_orvane_cmakedir} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/OrvaneConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/OrvaneConfig.cmake INSTALL_DESTINATION ${_orvane_cmakedir})
# Before 1.0 a minor release may change the interface.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/OrvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/OrvaneConfig.cmake ${CMAKE_BINARY_DIR}/package/OrvaneConfigVersion.cmake
  DESTINATION ${_orvane_cmakedir} COMPONENT dev)

# pkg-config finds the prefix from where the file lies (${pcfiledir}), so it too
# survives the tree being moved.
_orvane_relative(ORVANE_PREFIX_FROM_PKGCONFIG ${CMAKE_INSTALL_LIBDIR}/pkgconfig .)
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvane.pc.in ${CMAKE_BINARY_DIR}/package/orvane.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/orvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The demo users' passwords are the administrator's to change: a configuration file,
# in /etc/orvane/ for an install into /usr (a conffile of the package), else in
# etc/orvane/ under the prefix. Decided when installing, so that a tree installed with
# --prefix elsewhere keeps it inside; orvane-db looks in both places.
install(CODE "
  # cpack stages /usr as <staging>/usr: its etc/ lies beside that too.
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\" OR CMAKE_INSTALL_PREFIX MATCHES \"/_CPack_Packages/.*/usr$\")
    get_filename_component(_orvane_root \"\${CMAKE_INSTALL_PREFIX}\" DIRECTORY)
    string(REGEX REPLACE \"/$\" \"\" _orvane_root \"\${_orvane_root}\")
    set(_orvane_etc \${_orvane_root}/etc/orvane)
  else()
    set(_orvane_etc \${CMAKE_INSTALL_PREFIX}/etc/orvane)
  endif()
  file(INSTALL ${PROJECT_SOURCE_DIR}/server/schema/demo-users.ini DESTINATION \"\${_orvane_etc}\")
" COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/host/desktop/orvane.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/host/desktop/orvane.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT runtime)

# cpack --config build/CPackConfig.cmake: duzozaru_VERSION_ARCH.deb and the -dev one.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duzozaru)
set(CPACK_PACKAGE_VENDOR "DUzOzaru")
set(CPACK_PACKAGE_CONTACT "DUzOzaru maintainers <maintainers@users.noreply.c-seed-333d7c57.example>")
# Each package's description below begins with its own summary line.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL runtime tools dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# dpkg-shlibdeps reads the binaries' dependencies into Depends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME duzozaru)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Rapid capture of payroll novelties by concept
The orvane host with the DUzOzaru capture module, its application server on SQLite
or PostgreSQL, and orvane-db to create and seed the database.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME duzozaru-tools)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Scripted capture through the DUzOzaru window
orvane-capture logs in, captures one concept for every contract through the
capture window as a clerk would, saves and reports what was refused.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "duzozaru (= ${PROJECT_VERSION})")
# The forms are drawn for Liberation Sans; another sans-serif family stands in. Qt's
# own buttons and dialogs speak Spanish only with Debian's catalogs of Qt installed.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-translations-l10n")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME duzozaru-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "Kit for hosts that embed the DUzOzaru capture module
The module's header, the BSTR and error-type headers and their libraries'
link names, for find_package(Orvane) or pkg-config orvane.")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "duzozaru (= ${PROJECT_VERSION}), qt6-base-dev")
# The shared libraries the runtime package itself holds, for dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY} ${CMAKE_BINARY_DIR}/${ORVANE_INSTALL_MODULEDIR})
include(CPack)
