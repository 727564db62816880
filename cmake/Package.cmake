# The Debian package: `cpack -G DEB` (or `cpack --preset release`) in a
# configured build tree packs what `cmake --install` puts under /usr.
set(DRAVIK_PACKAGE_MAINTAINER "" CACHE STRING
  "The package's Maintainer, \"Name <address>\" (empty: Dravik's authors at the support address, else at the domain of the application id lk.norvane.dravik)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dravik)
set(CPACK_PACKAGE_VERSION "${DRAVIK_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "win back disk space without losing anything you need")
# Lines of the extended description as Debian wraps them (at most 80 columns).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Dravik scans a disk for removable items and rates each one Safe, Review\n"
  "first or Protected. It moves only what the person approves to the Trash,\n"
  "with a receipt and a way back, maps the whole disk, plans how to free a\n"
  "chosen amount of space, keeps the disk tidy on a schedule and serves AI\n"
  "agents over MCP.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# The shared libraries' packages come from dpkg-shlibdeps; Qt's Wayland
# platform is loaded as a plugin, which it cannot see, and without it a
# Wayland session runs Dravik through XWayland.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland")
# Programs Dravik starts by name: xdg-open shows items and pages, curl
# talks to container engines' sockets, udisks2 opens disks it may not
# open itself.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, curl, udisks2")
if(DRAVIK_WEB_ORIGIN)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${DRAVIK_WEB_ORIGIN}")
endif()
if(DRAVIK_PACKAGE_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DRAVIK_PACKAGE_MAINTAINER}")
elseif(DRAVIK_SUPPORT_EMAIL)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Dravik's authors <${DRAVIK_SUPPORT_EMAIL}>")
else()
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Dravik's authors <dravik@norvane.lk>")
endif()
include(CPack)
