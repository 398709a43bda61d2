# The drivers' registration template and the Debian package (CPack, component "driver": the ANSI
# and the Unicode driver, their template and qrncheck). Configure with CMAKE_INSTALL_PREFIX=/usr for the package, so
# the driver lands in the multiarch ODBC directory.
set(QRN_PACKAGE_NAME qrnodbc)
set(QRN_PACKAGE_VERSION 1.0.0)
set(QRN_DRIVER_NAME QRNODBC)
set(QRN_DRIVER_DESCRIPTION "Map tables kept as dBASE and Quorin files")
set(QRN_DRIVER_PATH ${CMAKE_INSTALL_FULL_LIBDIR}/odbc/libqrnodbc.so)
set(QRN_UNICODE_DRIVER_NAME "QRNODBC Unicode")
set(QRN_UNICODE_DRIVER_PATH ${CMAKE_INSTALL_FULL_LIBDIR}/odbc/libqrnodbcw.so)
set(QRN_TEMPLATE_DIR ${CMAKE_INSTALL_DATADIR}/${QRN_PACKAGE_NAME})
set(QRN_TEMPLATE_PATH ${CMAKE_INSTALL_FULL_DATADIR}/${QRN_PACKAGE_NAME}/odbcinst.ini)

set(QRN_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/odbcinst.ini.in ${QRN_PACKAGING_DIR}/odbcinst.ini @ONLY)
install(FILES ${QRN_PACKAGING_DIR}/odbcinst.ini DESTINATION ${QRN_TEMPLATE_DIR} COMPONENT driver)
foreach(script postinst prerm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/${script}.in ${QRN_PACKAGING_DIR}/debian/${script} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QRN_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${QRN_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "QRNODBC maintainers <maintainers@qrnodbc.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ODBC driver for vector map tables in dBASE and Quorin files")
set(CPACK_PACKAGE_DESCRIPTION "QRNODBC gives ODBC applications SQL access to a directory of map tables, each a
dBASE attribute file with a Quorin geometry file pair. The package registers two
drivers with the unixODBC installer: QRNODBC (ODBC 2, ANSI) and QRNODBC Unicode
(ODBC 3.80 with the Unicode entry points), and ships qrncheck, which checks the
tables of a directory without changing them.")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries it links (found by dpkg-shlibdeps), and the installer program its scripts run.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS odbcinst)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS unixodbc)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QRN_PACKAGING_DIR}/debian/postinst ${QRN_PACKAGING_DIR}/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The package holds exactly what cmake --install puts under the prefix this build was configured with.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};driver;/")
include(CPack)
