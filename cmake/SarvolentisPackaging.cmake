# Installation layout and the Debian packages.
#   cmake --install BUILD [--prefix P]   bin/, share/applications, share/icons, lib/systemd/system
#   cpack -G DEB (scripts/package)       sarvolentis (client, admin), sarvolentis-dataserver (server)
# SV_RELEASE_VERSION in the environment stamps that version into the installed programs.
include(GNUInstallDirs)

# Packaging installs what scripts/package built; it never builds the whole tree first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(SV_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

if(TARGET sarvolentis)
  install(TARGETS sarvolentis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
  install(FILES ${SV_PACKAGING_DIR}/sarvolentis.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT client)
  install(FILES ${SV_PACKAGING_DIR}/sarvolentis.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT client)
  # The client finds it beside its bin/ folder and leaves updating to the package manager.
  install(FILES ${SV_PACKAGING_DIR}/installed-by-package DESTINATION ${CMAKE_INSTALL_DATADIR}/sarvolentis
          COMPONENT client)
endif()
if(TARGET sarvolentis-admin)
  install(TARGETS sarvolentis-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
endif()
if(TARGET sarvolentis-dataserver)
  install(TARGETS sarvolentis-dataserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dataserver)
  install(FILES ${SV_PACKAGING_DIR}/dataserver.json ${SV_PACKAGING_DIR}/dataserver.env
          DESTINATION ${CMAKE_INSTALL_DATADIR}/sarvolentis COMPONENT dataserver)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sarvolentis-dataserver
          COMPONENT dataserver)
  # The unit names the installed program, so it is written at install time with the prefix in use.
  install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(READ \"${SV_PACKAGING_DIR}/sarvolentis-dataserver.service.in\" unit)
    string(REPLACE \"@BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" unit \"\${unit}\")
    string(REPLACE \"@DOCDIR@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc/sarvolentis-dataserver\" unit \"\${unit}\")
    file(WRITE \"\${root}/lib/systemd/system/sarvolentis-dataserver.service\" \"\${unit}\")
    message(STATUS \"Installing: \${root}/lib/systemd/system/sarvolentis-dataserver.service\")
  " COMPONENT dataserver)
endif()

# Last: the release version into the installed client (the program that compares it).
if(TARGET sarvolentis)
  install(CODE "
    if(DEFINED ENV{SV_RELEASE_VERSION} AND NOT \"\$ENV{SV_RELEASE_VERSION}\" STREQUAL \"\")
      execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/stamp-version \"\$ENV{SV_RELEASE_VERSION}\"
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/sarvolentis\" RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR \"stamping the release version failed\")
      endif()
    endif()
  " COMPONENT client)
endif()

set(CPACK_PACKAGE_NAME sarvolentis)
set(CPACK_PACKAGE_VENDOR "Sarvolentis")
set(CPACK_PACKAGE_CONTACT "Sarvolentis <sarvolentis@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Genotyping project management")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL client dataserver)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME sarvolentis)
set(CPACK_DEBIAN_CLIENT_DESCRIPTION
    "The desktop client and sarvolentis-admin, the command-line client of the data server.")
set(CPACK_DEBIAN_DATASERVER_PACKAGE_NAME sarvolentis-dataserver)
set(CPACK_DEBIAN_DATASERVER_DESCRIPTION
    "The data server as the systemd service sarvolentis-dataserver, running as the system user sarvolentis with its databases in /var/lib/sarvolentis and its configuration in /etc/sarvolentis. It listens on 127.0.0.1:59504 until /etc/sarvolentis/dataserver.env says otherwise.")
set(CPACK_DEBIAN_DATASERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_DATASERVER_PACKAGE_CONTROL_EXTRA
    ${SV_PACKAGING_DIR}/debian/postinst ${SV_PACKAGING_DIR}/debian/prerm ${SV_PACKAGING_DIR}/debian/postrm)
include(CPack)
