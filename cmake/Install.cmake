# What `cmake --install` lays out, and the Debian package CPack makes of it. The help pages go to
# share/pellwick/help, which the program finds from its own folder (../share/pellwick/help), so
# an installed copy works at any prefix.
include(GNUInstallDirs)

set(PELLWICK_APP_ID example.harrowby.Pellwick)

install(TARGETS pellwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Debian's policy asks every package for its copyright file in its documentation folder.
install(FILES ${PROJECT_SOURCE_DIR}/resources/package/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pellwick)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/pellwick/help)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/${PELLWICK_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The manual page of the command line (`pellwick --check`).
install(FILES ${PROJECT_SOURCE_DIR}/resources/package/pellwick.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/${PELLWICK_APP_ID}.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/${PELLWICK_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${PELLWICK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/pellwick-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${PELLWICK_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/pellwick.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${PELLWICK_APP_ID}.svg)

# The daily check as systemd user units, installed but not enabled: each user turns the timer on
# for himself. The service names the program by its installed path, which is only known when
# installing (the package installs under /usr whatever prefix the build was configured with), so
# it is written then.
set(PELLWICK_USER_UNIT_DIR lib/systemd/user)
install(CODE "
    set(bindir [[${CMAKE_INSTALL_BINDIR}]])
    if(NOT IS_ABSOLUTE \"\${bindir}\")
        set(bindir \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\")
    endif()
    set(PELLWICK_BINARY \"\${bindir}/pellwick\")
    configure_file([[${PROJECT_SOURCE_DIR}/resources/systemd/pellwick-check.service.in]]
        [[${PROJECT_BINARY_DIR}/systemd/pellwick-check.service]] @ONLY)
    file(INSTALL [[${PROJECT_BINARY_DIR}/systemd/pellwick-check.service]]
        DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${PELLWICK_USER_UNIT_DIR}\")
")
install(FILES ${PROJECT_SOURCE_DIR}/resources/systemd/pellwick-check.timer DESTINATION ${PELLWICK_USER_UNIT_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellwick)
set(CPACK_PACKAGE_VERSION ${PELLWICK_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "The Pellwick developers <pellwick@harrowby.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reciprocal link checker for webmasters")
set(CPACK_PACKAGE_DESCRIPTION "Keeps a register of link partners, downloads each partner page on command and checks that your link still stands on it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The build keeps its debug information for developers; the package ships the program without it
# (about a tenth of the size).
set(CPACK_STRIP_FILES ON)
# Qt loads its platform plugins at run time, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/package/postinst ${PROJECT_SOURCE_DIR}/cmake/package/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
