# nuberan_windows_resources(TARGET DESCRIPTION [ICON FILE]): the version resource and the
# application manifest of a program on Windows, both made from the project's version, so
# that Explorer's properties and the loader read the same version as `--version`.
#
# The manifest names Windows 10 and 11, runs the program with the user's own rights and no
# virtual store (so that wiki.txt beside the exe is written there or fails with a message,
# never redirected unseen) and asks for the common controls of version 6. It says nothing of
# DPI awareness: Qt 6 sets per-monitor v2 itself before its first window, and Qt 6.4 takes
# an awareness already set by the manifest for a refusal, goes on as per-monitor v1 and
# asks Windows for each window's frame scaling, which per-monitor v2 windows do not take.
function(nuberan_windows_resources target description)
    cmake_parse_arguments(ARG "" "ICON" "" ${ARGN})
    set(program ${target})
    set(tweak 0)
    if(NOT "${PROJECT_VERSION_TWEAK}" STREQUAL "")
        set(tweak ${PROJECT_VERSION_TWEAK})
    endif()
    set(version_numbers
        "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${tweak}")
    set(assembly_version
        "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${tweak}")
    set(icon_line "")
    if(ARG_ICON)
        set(icon_line "IDI_ICON1 ICON \"${ARG_ICON}\"")
    endif()

    set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows.manifest.in ${manifest} @ONLY)
    if(MSVC)
        # The linker writes a manifest of its own and merges the ones among the sources.
        target_sources(${target} PRIVATE ${manifest})
        set(manifest_line "")
    else()
        # 1: the manifest the loader reads for an executable; 24: RT_MANIFEST.
        set(manifest_line "1 24 \"${manifest}\"")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows-resources.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    # The resource compiler reads neither file's date: a changed one must still rebuild.
    set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY
                 OBJECT_DEPENDS ${manifest} ${ARG_ICON})
endfunction()
