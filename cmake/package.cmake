# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package that `make package` builds with CPack: what `make install`
# lays out under /usr, the files every Debian package carries, and the scripts
# that give the group "sonavel" the machine-wide registry.

set(SONAVEL_PACKAGE_MAINTAINER
    "Sonavel Developers <developers@sonavel.invalid>"
    CACHE STRING "Name and e-mail address of the package's maintainer")

# A package built from the project's own tree is a native one: its changelog is
# changelog.gz, in Debian's changelog format.
set(sonavel_docdir ${CMAKE_INSTALL_DATADIR}/doc/sonavel)
set(sonavel_changelog ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_custom_command(
  OUTPUT ${sonavel_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/deb/changelog > ${sonavel_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/deb/changelog
  COMMENT "Compressing the changelog")
add_custom_target(package-changelog ALL DEPENDS ${sonavel_changelog})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/deb/copyright ${sonavel_changelog}
        DESTINATION ${sonavel_docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonavel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SONAVEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Staged through DESTDIR, so that the install step leaves the desktop caches
# to dpkg's triggers instead of writing caches into the package; with DESTDIR
# the prefix is CPACK_INSTALL_PREFIX.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio CD player that lives in the notification area")
# Lines as Debian shows them: CPack indents them and keeps the breaks.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Sonavel is a small audio CD player with no main window: an icon in the"
  "notification area (system tray) of the desktop. When it starts it measures"
  "the disc, builds a menu of its tracks and plays track 1; from then on it"
  "plays on by itself, track after track, round the disc."
  ""
  "A right click on its icon shows the track menu, a left click a small player"
  "panel with the current track, its time and the buttons to skip, stop and"
  "play. Discs, artists and tracks get names in its CD information editor."
  "Desktops offer it when an audio CD is inserted."
  ""
  "Members of the group sonavel may write the machine-wide registry in which"
  "the player records itself as the play command for audio CDs.")

set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links, found from the binary by dpkg-shlibdeps;
# besides them addgroup, with which the maintainer scripts make the group, and
# SQLite, which the program loads while it uses it instead of linking it
# (3.20 brought sqlite3_prepare_v3).
# The icons are compiled in as pixels, so no Qt image plugin is needed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libsqlite3-0 (>= 3.20)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/deb/postinst ${PROJECT_SOURCE_DIR}/packaging/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
