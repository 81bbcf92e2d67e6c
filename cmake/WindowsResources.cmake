# SPDX-License-Identifier: MIT OR Apache-2.0
# The Windows resource script, configured from app/orvalis.rc.in. Used by the
# Windows build and by the tests that read the resources back on Linux, so
# both see the same script.

set(ORVALIS_RC_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/../app/orvalis.rc.in")
set(ORVALIS_RC_ICON "${CMAKE_CURRENT_LIST_DIR}/../app/ResFiles/joystick.ico")
get_filename_component(ORVALIS_RC_TEMPLATE "${ORVALIS_RC_TEMPLATE}" ABSOLUTE)
get_filename_component(ORVALIS_RC_ICON "${ORVALIS_RC_ICON}" ABSOLUTE)

# orvalis_configure_windows_resources(DIR OUT_VAR)
# Writes DIR/orvalis.rc and sets OUT_VAR to its path. The version numbers are
# the caller's PROJECT_VERSION_* so that project() stays their only source.
function(orvalis_configure_windows_resources dir out_var)
    foreach(part MAJOR MINOR PATCH TWEAK)
        if(NOT "${PROJECT_VERSION_${part}}" MATCHES "^[0-9]+$")
            message(FATAL_ERROR
                "The Windows version information needs a four-part project version, "
                "got \"${PROJECT_VERSION}\"")
        endif()
    endforeach()
    set(ORVALIS_RC_VERSION_COMMAS
        "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")
    set(ORVALIS_RC_FILE_VERSION
        "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
    set(ORVALIS_RC_PRODUCT_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
    configure_file("${ORVALIS_RC_TEMPLATE}" "${dir}/orvalis.rc" @ONLY)
    set(${out_var} "${dir}/orvalis.rc" PARENT_SCOPE)
endfunction()
