# What `cmake --install` puts into a desktop: the two programs, the desktop
# entry with its GPX file type, the application icon at every size of the
# icon theme, and the AppStream description software centres read. CPack
# turns the same tree into a Debian package.
include(GNUInstallDirs)

set(WAYFOLD_APP_ID example.quilmar.Wayfold)

install(TARGETS wayfold-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WAYFOLD_GUI)
  install(TARGETS wayfold RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES resources/desktop/${WAYFOLD_APP_ID}.desktop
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
set(CPACK_PACKAGE_DESCRIPTION
  "Wayfold lists the waypoints of a geocache GPX file with their distance and\n"
  "bearing from home, shows a page per cache, and exports pushpin files.")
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
