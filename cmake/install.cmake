# SPDX-License-Identifier: GPL-3.0-or-later
include(GNUInstallDirs)

install(TARGETS sonavel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The icon in the hicolor theme, where every desktop looks for application
# icons: the scalable drawing, and bitmaps drawn from it at build time for the
# desktops and tools that look for a fixed size.
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/sonavel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
set(SONAVEL_ICON_SIZES 16 22 24 32 48 64 128 256)
set(sonavel_icon_files)
foreach(size IN LISTS SONAVEL_ICON_SIZES)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/sonavel.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND render-icon ${PROJECT_SOURCE_DIR}/resources/icons/sonavel.svg ${size} ${png}
    DEPENDS render-icon ${PROJECT_SOURCE_DIR}/resources/icons/sonavel.svg
    COMMENT "Drawing the ${size}x${size} icon")
  list(APPEND sonavel_icon_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page, with the version filled in, compressed as Debian installs
# manual pages; -n keeps the build time out of it, so that builds compare equal.
configure_file(${PROJECT_SOURCE_DIR}/resources/sonavel.1.in ${CMAKE_BINARY_DIR}/man/sonavel.1 @ONLY)
set(sonavel_manual_page ${CMAKE_BINARY_DIR}/man/sonavel.1.gz)
add_custom_command(
  OUTPUT ${sonavel_manual_page}
  COMMAND gzip -9 -n -f -k ${CMAKE_BINARY_DIR}/man/sonavel.1
  DEPENDS ${CMAKE_BINARY_DIR}/man/sonavel.1
  COMMENT "Compressing the manual page")
install(FILES ${sonavel_manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

add_custom_target(installed-resources ALL DEPENDS ${sonavel_icon_files} ${sonavel_manual_page})

# The desktop entry: its MimeType x-content/audio-cdda makes desktops offer
# the program when an audio CD is inserted.
install(FILES ${PROJECT_SOURCE_DIR}/resources/sonavel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# What software centres list the program from.
install(FILES ${PROJECT_SOURCE_DIR}/resources/io.github.sonavel.Sonavel.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Refresh the desktop and icon caches of a real installation; a staged one
# (DESTDIR, and so the package) leaves that to whoever installs the staged
# files: dpkg's triggers do it for the package.
install(CODE "set(sonavel_datadir \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    if(NOT IS_ABSOLUTE "${sonavel_datadir}")
      set(sonavel_datadir "${CMAKE_INSTALL_PREFIX}/${sonavel_datadir}")
    endif()
    find_program(sonavel_update_desktop_database update-desktop-database)
    if(sonavel_update_desktop_database)
      message(STATUS "Refreshing the desktop entry cache")
      execute_process(COMMAND "${sonavel_update_desktop_database}" -q
                              "${sonavel_datadir}/applications")
    endif()
    find_program(sonavel_gtk_update_icon_cache gtk-update-icon-cache)
    if(sonavel_gtk_update_icon_cache)
      message(STATUS "Refreshing the icon cache")
      execute_process(COMMAND "${sonavel_gtk_update_icon_cache}" -q -t -f
                              "${sonavel_datadir}/icons/hicolor")
    endif()
  endif()
]])
