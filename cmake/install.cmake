# What `cmake --install` puts into a desktop: the two programs, the desktop
# entry with its GPX file type, the application icon at every size of the
# icon theme, and the AppStream description software centres read. CPack
# turns the same tree into a Debian package.
include(GNUInstallDirs)

set(WAYFOLD_APP_ID example.quilmar.Wayfold)

install(TARGETS wayfold-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The command line's drawing part, which it runs itself (off the PATH).
if(TARGET wayfold-cli-paint)
  install(TARGETS wayfold-cli-paint RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/wayfold)
endif()
# The package's copyright and changelog, where Debian keeps them; the
# changelog compressed as Debian's tools want it (no name, no time).
set(WAYFOLD_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/wayfold)
set(WAYFOLD_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${WAYFOLD_CHANGELOG_GZ}
  COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" gzip
    ${PROJECT_SOURCE_DIR}/resources/debian/changelog ${WAYFOLD_CHANGELOG_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/debian/changelog VERBATIM)
add_custom_target(wayfold_changelog ALL DEPENDS ${WAYFOLD_CHANGELOG_GZ})
install(FILES resources/debian/copyright ${WAYFOLD_CHANGELOG_GZ} DESTINATION ${WAYFOLD_DOCDIR})
if(WAYFOLD_GUI)
  install(TARGETS wayfold RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The entry names the program by the folder it is installed into, known
  # only at install time (`--prefix ~/.local`, the package's /usr): a menu
  # starts it even when that folder is not on the desktop session's PATH.
  install(CODE "
    set(WAYFOLD_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/resources/desktop/${WAYFOLD_APP_ID}.desktop.in\"
      \"${PROJECT_BINARY_DIR}/install-desktop/${WAYFOLD_APP_ID}.desktop\" @ONLY)")
  install(FILES ${PROJECT_BINARY_DIR}/install-desktop/${WAYFOLD_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES resources/desktop/${WAYFOLD_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 32 48 64 128 256)
    install(FILES resources/icons/${size}/wayfold.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME ${WAYFOLD_APP_ID}.png)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME wayfold)
set(CPACK_PACKAGE_VENDOR Quilmar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer for geocache GPX files")
# One string (a CMake list would put its ";" into the text), in lines of at
# most 80 characters as Debian's tools want them.
set(CPACK_PACKAGE_DESCRIPTION "Wayfold lists the waypoints of a geocache GPX file with their\n\
distance and bearing from home, shows a page per cache and a map of the\n\
waypoints, and exports pushpin files.")
set(CPACK_PACKAGE_CONTACT "Quilmar <wayfold@quilmar.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link decide the package's dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no linker sees: the platform plugins that show a window at all, the
# SQLite driver the map's MBTiles files are read with, and a font for the
# emoji of titles and logs, which would otherwise show as boxes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, fonts-noto-color-emoji")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
