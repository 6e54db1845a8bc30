# make package: a Debian package of everything `cmake --install` installs.
# The libraries the programs link are found by dpkg-shlibdeps; what Qt and the
# windows load only at run time is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnivel)
set(CPACK_PACKAGE_VENDOR "Tarnivel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flow of a polymer melt through an end-fed dual-cavity slot die")
set(CPACK_PACKAGE_DESCRIPTION [[
Tarnivel computes the flow of a power-law polymer melt through an end-fed
dual-cavity slot die and writes a fixed-width report of pressures, flows and
the uniformity of the exit flow. It has a desktop program (tarnivel) and a
command-line program for single cases, parameter studies and plots
(tarnivel-batch).]])
set(TARNIVEL_PACKAGE_MAINTAINER "Tarnivel developers <tarnivel@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${TARNIVEL_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CompressManPages.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# dpkg-shlibdeps follows the programs' $ORIGIN run path to the private chart
# library by itself.  CPack adds postinst/postrm scripts that run ldconfig for
# any library under /usr/lib; they are harmless, and the reason the package
# stays "rc" after `apt-get remove` until it is purged.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded only at run time, so invisible to dpkg-shlibdeps: Qt's platform
# plugins (xcb and offscreen come with libqt6gui6, which shlibdeps finds, the
# others with qt6-qpa-plugins, Wayland with qt6-wayland), the Tahoma face of
# the windows (fonts-wine), the face of their Greek letters (fonts-liberation2)
# and the DejaVu Sans face of the plots
# (fonts-dejavu-core).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wine, fonts-liberation2, fonts-dejavu-core")
# The Python package needs NumPy (pandas makes its studies DataFrames).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, hicolor-icon-theme, python3-numpy, python3-pandas")

include(CPack)
