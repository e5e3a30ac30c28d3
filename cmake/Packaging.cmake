# Install rules and the Debian package (CPack). The layout:
#   /usr/lib/morvupcbox/       the launcher, its helper programs, translations, the operator's config and
#                              channel_id.txt, and the marker that tells the program it is installed
#   /usr/bin/morvupcbox        the command (a link to the launcher)
#   /usr/share/applications, icons/hicolor, metainfo, man/man1, doc/morvupcbox
# scripts/package builds the package; LAUNCHER_OPERATOR_DIR (environment, at install time) names the
# folder whose "config" and "channel_id.txt" go into it, otherwise the demo's values are installed.
set(LAUNCHER_PACKAGE morvupcbox)
set(pkg_lib lib/${LAUNCHER_PACKAGE})
set(pkg_doc share/doc/${LAUNCHER_PACKAGE})
set(packaging_src ${PROJECT_SOURCE_DIR}/app/packaging)
set(packaging_bin ${PROJECT_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Every program that lives beside the launcher. Add a helper's target here and it is installed with it.
set(LAUNCHER_INSTALLED_PROGRAMS morvupcbox hpatchz morvupcbox_updater
    CACHE STRING "Targets installed into lib/morvupcbox")
foreach(program IN LISTS LAUNCHER_INSTALLED_PROGRAMS)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${pkg_lib})
    endif()
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/app/Translation_zh.qm ${PROJECT_BINARY_DIR}/app/Translation_us.qm
        DESTINATION ${pkg_lib})

# The operator's files: the demo's by default, written at configure time.
execute_process(COMMAND ${CMAKE_COMMAND} -DOUT_DIR=${packaging_bin}/operator
                        -P ${CMAKE_CURRENT_LIST_DIR}/WriteOperatorFiles.cmake
                COMMAND_ERROR_IS_FATAL ANY)
install(CODE "
    set(operator_dir \"\$ENV{LAUNCHER_OPERATOR_DIR}\")
    if(NOT operator_dir)
        set(operator_dir \"${packaging_bin}/operator\")
    endif()
    file(INSTALL \"\${operator_dir}/config\" \"\${operator_dir}/channel_id.txt\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${pkg_lib}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")
file(WRITE ${packaging_bin}/installed-layout
     "This launcher was installed by the package manager: it keeps its data in the user's data folder.\n")
install(FILES ${packaging_bin}/installed-layout DESTINATION ${pkg_lib})

# The command: a relative link, so an unpacked copy of the package works wherever it lies.
file(CREATE_LINK ../${pkg_lib}/${LAUNCHER_PACKAGE} ${packaging_bin}/${LAUNCHER_PACKAGE} SYMBOLIC)
install(FILES ${packaging_bin}/${LAUNCHER_PACKAGE} DESTINATION bin)

# Desktop integration.
install(FILES ${packaging_src}/morvupcbox.desktop DESTINATION share/applications)
install(FILES ${packaging_src}/morvupcbox.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${LAUNCHER_HICOLOR_DIR}/ DESTINATION share/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/Resources/images/src/app-icon.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${LAUNCHER_PACKAGE}.svg)

# Documentation, compressed as Debian wants it (gzip -9n: no name, no time stamp).
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(doc changelog morvupcbox.1)
    add_custom_command(OUTPUT ${packaging_bin}/${doc}.gz
        COMMAND ${GZIP_PROGRAM} -9nc ${packaging_src}/${doc} > ${packaging_bin}/${doc}.gz
        DEPENDS ${packaging_src}/${doc}
        VERBATIM)
    list(APPEND packaging_docs ${packaging_bin}/${doc}.gz)
endforeach()
add_custom_target(launcher_packaging_docs ALL DEPENDS ${packaging_docs})
install(FILES ${packaging_bin}/changelog.gz ${packaging_src}/copyright DESTINATION ${pkg_doc})
install(FILES ${packaging_bin}/morvupcbox.1.gz DESTINATION share/man/man1)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${LAUNCHER_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game launcher for the operator's storefront")
# The synopsis comes from the summary above; this is the extended description only.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Shows the game operator's storefront, game library and download list,
downloads game packages with resume, unpacks and updates them, starts the
games with the player's login and opens browser games in their own window.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "morvupcbox maintainers <maintainers@morvu.example>")
# Not "games": that section is for packages with programs in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://morvu.example/morvupcbox")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Libraries from dpkg-shlibdeps; the tools and the Qt plugins it cannot see are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "p7zip-full, xdelta3, libqt5sql5-sqlite, libqt5multimedia5-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adb")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
