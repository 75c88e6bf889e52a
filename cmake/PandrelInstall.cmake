# Installation and the Debian package. Everything lands in the app folder
# under the prefix (the helpers install programs, libraries and shipped files
# there); the steps below add what an installed desktop program needs.
get_property(_pandrel_components GLOBAL PROPERTY PANDREL_COMPONENTS)
set(_pandrel_bin_programs Kestrup Rombect pandrel-browser)
set(_pandrel_packaging_dir "${CMAKE_SOURCE_DIR}/cmake/packaging")
# The desktop entry of the resident program; the autostart entry has the same
# name, so a desktop's per-user copy (its way to turn the start at login off)
# shadows it. Rombect removes that copy.
set(PANDREL_AUTOSTART_ENTRY pandrel-kestrup.desktop)
target_compile_definitions(rombect_core PRIVATE
  PANDREL_AUTOSTART_ENTRY="${PANDREL_AUTOSTART_ENTRY}")

# What a distribution's users read beside the programs: the licence, the
# changelog and a manual page for each program in bin/, compressed as Debian
# wants them; the AppStream entry that software centres list.
set(_pandrel_doc "${CMAKE_BINARY_DIR}/doc")
set(_pandrel_doc_outputs "${_pandrel_doc}/changelog.gz")
set(_pandrel_doc_commands COMMAND gzip -9nc "${_pandrel_packaging_dir}/debian/changelog"
  > "${_pandrel_doc}/changelog.gz")
foreach(_p IN LISTS _pandrel_bin_programs)
  list(APPEND _pandrel_doc_outputs "${_pandrel_doc}/${_p}.1.gz")
  list(APPEND _pandrel_doc_commands COMMAND gzip -9nc "${_pandrel_packaging_dir}/man/${_p}.1"
    > "${_pandrel_doc}/${_p}.1.gz")
endforeach()
add_custom_command(OUTPUT ${_pandrel_doc_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_pandrel_doc}"
  ${_pandrel_doc_commands}
  DEPENDS "${_pandrel_packaging_dir}/debian/changelog"
    "${_pandrel_packaging_dir}/man/Kestrup.1" "${_pandrel_packaging_dir}/man/Rombect.1"
    "${_pandrel_packaging_dir}/man/pandrel-browser.1"
  VERBATIM)
add_custom_target(pandrel_docs ALL DEPENDS ${_pandrel_doc_outputs})
install(FILES "${_pandrel_packaging_dir}/debian/copyright" "${_pandrel_doc}/changelog.gz"
  DESTINATION share/doc/pandrel)
foreach(_p IN LISTS _pandrel_bin_programs)
  install(FILES "${_pandrel_doc}/${_p}.1.gz" DESTINATION share/man/man1)
endforeach()
install(FILES "${_pandrel_packaging_dir}/org.pandrel.pandrel.metainfo.xml"
  DESTINATION share/metainfo)

configure_file("${_pandrel_packaging_dir}/post-install.cmake.in"
  "${CMAKE_BINARY_DIR}/pandrel-post-install.cmake" @ONLY)
install(SCRIPT "${CMAKE_BINARY_DIR}/pandrel-post-install.cmake")

# The package's maintainer scripts register on the machine it is installed on.
set(PANDREL_PACKAGE_APPDIR "/usr/${PANDREL_INSTALL_APPDIR}")
set(PANDREL_PACKAGE_COMPONENTS "")
foreach(_c IN LISTS _pandrel_components)
  string(APPEND PANDREL_PACKAGE_COMPONENTS " lib${_c}.so")
endforeach()
set(_pandrel_debian "${CMAKE_BINARY_DIR}/debian")
foreach(_script postinst prerm postrm)
  configure_file("${_pandrel_packaging_dir}/debian/${_script}.in" "${_pandrel_debian}/${_script}"
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pandrel)
set(CPACK_PACKAGE_VENDOR "Pandrel")
set(CPACK_PACKAGE_CONTACT "Pandrel <pandrel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop form filler with a resident menu and its own browser")
set(CPACK_PACKAGE_DESCRIPTION
  "Pandrel keeps fill profiles and fills web forms, single fields and login\nsites from them through context-menu entries and toolbar buttons of its\nbundled browser. Its texts are Simplified Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link come from dpkg-shlibdeps (the engine's
# helper process with them); what they load or start at run time is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "usr/${PANDREL_INSTALL_APPDIR}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6svg6, qt6-qpa-plugins, qt6-translations-l10n, dbus, xdg-utils, fonts-wqy-microhei")
# Qt's Wayland platform: without it the programs run under Xwayland there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium, firefox-esr")
# Everything the package puts under /etc.
set(_pandrel_conffiles "/etc/chromium/native-messaging-hosts/org.pandrel.bridge.json"
  "/etc/xdg/autostart/${PANDREL_AUTOSTART_ENTRY}")
list(JOIN _pandrel_conffiles "\n" _pandrel_conffiles)
file(WRITE "${_pandrel_debian}/conffiles" "${_pandrel_conffiles}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${_pandrel_debian}/conffiles;${_pandrel_debian}/postinst;${_pandrel_debian}/prerm;${_pandrel_debian}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
