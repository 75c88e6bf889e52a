# Installation and the Debian package. Everything lands in the app folder
# under the prefix (the helpers install programs, libraries and shipped files
# there); the steps below add what an installed desktop program needs.
get_property(_pandrel_components GLOBAL PROPERTY PANDREL_COMPONENTS)
set(_pandrel_bin_programs Kestrup Rombect pandrel-browser)
set(_pandrel_packaging_dir "${CMAKE_SOURCE_DIR}/cmake/packaging")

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
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6dbus6 (>= 6.4), libqt6network6 (>= 6.4), libqt6webenginecore6 (>= 6.4), libqt6webenginewidgets6 (>= 6.4), libqt6webenginecore6-bin, libqt6webchannel6, libqt6svg6, qt6-qpa-plugins, qt6-translations-l10n, libsqlite3-0, libsodium23, libx11-6, libxtst6, dbus, xdg-utils, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${_pandrel_debian}/postinst;${_pandrel_debian}/prerm;${_pandrel_debian}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
