# Installation (`cmake --install build --prefix P`) and the Debian package (`cpack` in the
# build directory): the executable, its desktop entry, AppStream metainfo and icons in the
# standard places under the prefix.
include(GNUInstallDirs)

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(app_id app.kestrova.desktop)

install(TARGETS kestrova RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_dir}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging_dir}/${app_id}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS KESTROVA_ICON_SIZES)
  install(FILES ${KESTROVA_ICON_DIR}/${size}x${size}/apps/${app_id}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian's documentation files: the copyright and the compressed changelog; the manual page.
set(changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
execute_process(
  COMMAND gzip -9n
  INPUT_FILE ${packaging_dir}/changelog
  OUTPUT_FILE ${changelog_gz}
  COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging_dir}/changelog)
install(FILES ${packaging_dir}/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(manual_gz ${PROJECT_BINARY_DIR}/packaging/kestrova.1.gz)
execute_process(
  COMMAND gzip -9n
  INPUT_FILE ${packaging_dir}/kestrova.1
  OUTPUT_FILE ${manual_gz}
  COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging_dir}/kestrova.1)
install(FILES ${manual_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# `cmake --install` and `cpack` install what is built; they do not build everything
# (tests and benchmarks) first. Build the `kestrova` target before them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VENDOR "Kestrova developers")
set(CPACK_PACKAGE_CONTACT "Kestrova developers <maintainers@kestrova.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stock book for a small shop")
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrova keeps the stock book of a small shop on the shop's own computer:
the product catalogue with prices, stock and a low-stock threshold, suppliers
and customers, every purchase and sale, a dashboard and a JSON export.
A master password guards every start; nothing goes over the network.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
