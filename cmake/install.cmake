include(GNUInstallDirs)

install(TARGETS sonavel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The icon in the hicolor theme, where every desktop looks for application
# icons; the scalable size serves every size.
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/sonavel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The desktop entry: its MimeType x-content/audio-cdda makes desktops offer
# the program when an audio CD is inserted.
install(FILES ${PROJECT_SOURCE_DIR}/resources/sonavel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Refresh the desktop and icon caches of a real installation; a staged one
# (DESTDIR) leaves that to whoever installs the staged files.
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
