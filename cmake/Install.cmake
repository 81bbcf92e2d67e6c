# SPDX-License-Identifier: MIT OR Apache-2.0
# Install rules for a freedesktop system (program, desktop entry, hicolor
# icons, AppStream metainfo) and a Debian package built by CPack; on Windows,
# a zip archive with the executable and the licence texts.
if(APPLE)
    return()
endif()

set(CPACK_PACKAGE_NAME orvalis)
set(CPACK_PACKAGE_VENDOR "the Orvalis developers")
set(CPACK_PACKAGE_CONTACT "the Orvalis developers <developers@orvalis.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live tester for one game controller")
set(CPACK_PACKAGE_DESCRIPTION
"Orvalis shows the state of one joystick or gamepad as it changes: the
stick's X and Y on two sliders, throttle and rotation on two dials, the
first eight axis values and the first 24 buttons in two tables. It has no
settings and stores nothing.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://orvalis.example.org/")
set(CPACK_STRIP_FILES ON)

if(WIN32)
    # The executable is self-contained; the archive adds only the licences.
    install(TARGETS orvalis RUNTIME DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE-MIT ${PROJECT_SOURCE_DIR}/LICENSE-APACHE
        DESTINATION .)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(orvalis_windows_arch win64)
    else()
        set(orvalis_windows_arch win32)
    endif()
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME
        "orvalis-${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}-${orvalis_windows_arch}")
    include(CPack)
    return()
endif()

include(GNUInstallDirs)

set(ORVALIS_APP_ID org.example.orvalis)
set(ORVALIS_DATA_DIR ${PROJECT_SOURCE_DIR}/data)

# A Qt or SFML outside the system's library folders (Qt's own installer, an
# SFML built from source) is found through the program's search path; CMake
# leaves the implicit link folders out, so system libraries add none.
# DT_RPATH, not RUNPATH: ld.so reads RUNPATH only for the program's own
# dependencies, but libsfml-window itself needs libsfml-system.
set_target_properties(orvalis PROPERTIES INSTALL_RPATH_USE_LINK_PATH ON)
target_link_options(orvalis PRIVATE LINKER:--disable-new-dtags)
install(TARGETS orvalis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${ORVALIS_DATA_DIR}/${ORVALIS_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The release it names is the project's version.
configure_file(${ORVALIS_DATA_DIR}/${ORVALIS_APP_ID}.metainfo.xml.in
    ${CMAKE_CURRENT_BINARY_DIR}/${ORVALIS_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${ORVALIS_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE-MIT ${PROJECT_SOURCE_DIR}/LICENSE-APACHE
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvalis)

# The theme's icons come from the same generator as the program's own icon,
# so the launcher and the window never show different artwork.
set(ORVALIS_ICON_SIZES 16 32 48 128 256)
set(orvalis_icon_files)
foreach(size IN LISTS ORVALIS_ICON_SIZES)
    set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/${ORVALIS_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
        COMMAND orvalis-icongen --png ${size} ${png}
        DEPENDS orvalis-icongen
        COMMENT "Drawing the ${size}x${size} icon"
        VERBATIM)
    list(APPEND orvalis_icon_files ${png})
    install(FILES ${png}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(orvalis-icons ALL DEPENDS ${orvalis_icon_files})

# Debian package. Its dependencies are what dpkg-shlibdeps finds in the
# binary, so they follow the libraries it was really linked against.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
