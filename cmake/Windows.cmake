# SPDX-License-Identifier: MIT OR Apache-2.0
# Windows only: the executable's resources (icon and version information), a
# GUI-subsystem executable, and the Qt plug-ins when Qt is a static build.

enable_language(RC)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsResources.cmake)

orvalis_configure_windows_resources(${CMAKE_CURRENT_BINARY_DIR}/app orvalis_rc)
# Resource compilers report the scripts they include, not the icon they embed.
set_source_files_properties(${orvalis_rc} PROPERTIES OBJECT_DEPENDS ${ORVALIS_RC_ICON})
target_sources(orvalis PRIVATE ${orvalis_rc})

# SFML's Windows joystick code finds a controller plugged in after the start
# only through a window of its own (input/xinput.h); 2.6 has one without
# OpenGL. Off, or with an older SFML, the program sees only the controller it
# started with.
option(ORVALIS_DEVICE_WINDOW "Keep a hidden SFML window that hears of controllers plugged in" ON)
if(NOT ORVALIS_DEVICE_WINDOW)
    target_compile_definitions(orvalis-core PRIVATE ORVALIS_NO_DEVICE_WINDOW)
elseif(SFML_VERSION VERSION_LESS 2.6)
    message(WARNING "SFML ${SFML_VERSION} has no window without OpenGL: this build "
        "will not see a controller plugged in after its start (SFML 2.6 or later does)")
endif()

# No console window. Qt's entry library turns WinMain into main(argc, argv);
# Qt's CMake files usually add it for WIN32 executables already.
set_target_properties(orvalis PROPERTIES WIN32_EXECUTABLE ON)
if(TARGET Qt5::WinMain)
    target_link_libraries(orvalis PRIVATE Qt5::WinMain)
endif()

# The executable carries no manifest; MSVC's linker would otherwise make one.
if(MSVC)
    target_link_options(orvalis PRIVATE /MANIFEST:NO)
endif()

# MinGW's C++ runtime and thread library are DLLs by default; linked in, the
# executable needs nothing beside it but Windows itself.
if(MINGW)
    target_link_options(orvalis PRIVATE -static)
endif()

# A static Qt has no plug-in folder to load from: the plug-ins are linked in
# and registered by app/staticplugins.cpp, in its order. A shared Qt loads
# them at run time and needs none of this.
get_target_property(orvalis_qt_core_type Qt5::Core TYPE)
if(orvalis_qt_core_type STREQUAL "STATIC_LIBRARY")
    # Plug-in classes in registration order. The program needs the platform,
    # the style and ICO; of the other image formats, ICNS, TGA, TIFF, WBMP and
    # WebP come with Qt's separate image-format module, which a Qt built from
    # qtbase alone lacks.
    set(orvalis_static_plugins
        QWindowsVistaStylePlugin
        QWindowsIntegrationPlugin
        QGifPlugin
        QICNSPlugin
        QICOPlugin
        QJpegPlugin
        QTgaPlugin
        QTiffPlugin
        QWbmpPlugin
        QWebpPlugin
    )
    set(orvalis_required_plugins
        QWindowsIntegrationPlugin QWindowsVistaStylePlugin QICOPlugin)
    set(orvalis_imported_plugins)
    set(orvalis_missing_plugins)
    foreach(plugin IN LISTS orvalis_static_plugins)
        if(TARGET Qt5::${plugin})
            list(APPEND orvalis_imported_plugins ${plugin})
            # Qt's own import unit for the plug-in would register it a second time.
            set_property(TARGET Qt5::${plugin} PROPERTY INTERFACE_SOURCES "")
            target_link_libraries(orvalis PRIVATE Qt5::${plugin})
        elseif(plugin IN_LIST orvalis_required_plugins)
            message(FATAL_ERROR "The static Qt in use has no ${plugin}, which Orvalis needs")
        else()
            list(APPEND orvalis_missing_plugins ${plugin})
            set_property(SOURCE ${PROJECT_SOURCE_DIR}/app/staticplugins.cpp
                APPEND PROPERTY COMPILE_DEFINITIONS ORVALIS_WITHOUT_${plugin})
        endif()
    endforeach()
    if(orvalis_missing_plugins)
        list(JOIN orvalis_missing_plugins ", " missing)
        message(STATUS "Qt plug-ins left out (not in this Qt): ${missing}")
    endif()
    # What the executable registers, for the checks that read it back.
    list(JOIN orvalis_imported_plugins "\n" imported)
    file(WRITE ${PROJECT_BINARY_DIR}/static-plugins.txt "${imported}\n")

    # Keep Qt's automatic plug-in selection out of every plug-in type, so the
    # executable carries exactly the list above ("-" selects nothing).
    foreach(module Core Gui Widgets)
        if(NOT TARGET Qt5::${module})
            continue()
        endif()
        get_target_property(types Qt5::${module} INTERFACE_QT_PLUGIN_TYPES)
        if(NOT types)
            continue()
        endif()
        foreach(type IN LISTS types)
            string(REGEX REPLACE "[-/]" "_" type "${type}")
            set_property(TARGET orvalis PROPERTY QT_PLUGINS_${type} -)
        endforeach()
    endforeach()

    target_sources(orvalis PRIVATE ${PROJECT_SOURCE_DIR}/app/staticplugins.cpp)
endif()
