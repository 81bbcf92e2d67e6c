# SPDX-License-Identifier: MIT OR Apache-2.0
# cmake -DSOURCE=CHECKOUT -DPATCH=FILE -DDESTINATION=DIR -P patched-sources.cmake
#
# DIR becomes a copy of what the Windows program builds from, with FILE
# applied: a program with a fault the guest's checks must catch, made with
# no switch for it in the program's own code. A file of DIR is written only
# when its text changed, so a build of the copy compiles only what did.
foreach(name SOURCE PATCH DESTINATION)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "patched-sources.cmake: -D${name}=... is missing")
    endif()
endforeach()

# What the cross build's configure reads: the tests only for the UI
# Automation equipment it makes.
set(entries CMakeLists.txt LICENSE-MIT LICENSE-APACHE app cmake input ui tests/windows/uia)

set(scratch ${DESTINATION}.new)
file(REMOVE_RECURSE ${scratch})
foreach(entry IN LISTS entries)
    if(NOT EXISTS ${SOURCE}/${entry})
        message(FATAL_ERROR "patched-sources.cmake: ${SOURCE} has no ${entry}")
    endif()
    get_filename_component(parent ${scratch}/${entry} DIRECTORY)
    file(COPY ${SOURCE}/${entry} DESTINATION ${parent})
endforeach()

# A patch that no longer applies stops the build: the fault would be gone.
find_program(PATCH_PROGRAM patch REQUIRED)
execute_process(
    COMMAND ${PATCH_PROGRAM} -d ${scratch} -p1 -s --forward --no-backup-if-mismatch
        --reject-file=- -i ${PATCH}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "patched-sources.cmake: ${PATCH} does not apply to ${SOURCE}")
endif()

file(GLOB_RECURSE made RELATIVE ${scratch} ${scratch}/*)
file(GLOB_RECURSE kept RELATIVE ${DESTINATION} ${DESTINATION}/*)
foreach(file IN LISTS made)
    configure_file(${scratch}/${file} ${DESTINATION}/${file} COPYONLY)
endforeach()
if(kept)
    list(REMOVE_ITEM kept ${made})
endif()
foreach(file IN LISTS kept)
    file(REMOVE ${DESTINATION}/${file})
endforeach()
file(REMOVE_RECURSE ${scratch})
