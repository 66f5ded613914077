# `cpack -G DEB` from a Release build makes a Debian package of the install;
# scripts/package-deb.sh builds, checks, installs, starts and removes it.
set(CPACK_PACKAGE_NAME "tbduzuzaririr")
set(CPACK_PACKAGE_VENDOR "Tarrowby")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "time tracker with screen captures, time entries and reports")
# One string: separate strings would become a list, joined by ";".
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tarrowby Zizazoduvud runs in the background as a tray agent: it captures\n"
    "every display into dated folders at a set interval, keeps time entries in\n"
    "a local SQLite database, publishes a week of entries through scripted\n"
    "bundles, and designs and runs reports over the time database.")
set(CPACK_PACKAGE_CONTACT "Tarrowby <support@tarrowby.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarrowby.example.org/")
# The libraries the binary links come from dpkg-shlibdeps (libqt6svg6 among
# them, which also brings the SVG image plug-in that draws the tray icon).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened only when a print is sent to a queue (CupsPrintJob), so no linked
# library names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
