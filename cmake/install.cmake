# What `cmake --install` puts in place and, on Windows, the zip a user downloads. Included
# after every target exists, so that nuberan-writer joins as soon as it is defined.

set(programs nuberan-cli)
if(TARGET nuberan-writer)
    list(PREPEND programs nuberan-writer)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/notices.cmake)

if(NOT WIN32)
    # A portable folder: the programs with template.wrt beside them (wiki.txt is
    # written there too), plus a desktop entry and the icon.
    install(TARGETS ${programs} RUNTIME DESTINATION bin)
    install(FILES data/template.wrt DESTINATION bin)
    # The licence, the changes, and a word on the libraries the programs use.
    configure_file(data/third-party-linux.txt.in THIRD-PARTY.txt @ONLY)
    install(FILES LICENSE CHANGELOG.md ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt
            DESTINATION share/doc/nuberan-writer)
    if(NOT APPLE)
        install(FILES src/window/icons/icon-256.png DESTINATION share/icons/hicolor/256x256/apps
                RENAME nuberan-writer.png)
        install(FILES src/window/icons/icon-48.png DESTINATION share/icons/hicolor/48x48/apps
                RENAME nuberan-writer.png)
        # The entry names the installed program by its full path, wherever the folder is.
        install(CODE "
            set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
            set(BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
            set(ICON \"\${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/256x256/apps/nuberan-writer.png\")
            configure_file(${PROJECT_SOURCE_DIR}/data/nuberan-writer.desktop.in
                           \"\${prefix}/share/applications/nuberan-writer.desktop\" @ONLY)
            message(STATUS \"Installing: \${prefix}/share/applications/nuberan-writer.desktop\")
        ")
    endif()
    return()
endif()

# Windows: one flat folder that runs where it is unzipped. Qt finds its plugins in
# platforms/ and styles/ beside the executable, and wiki.txt is written there too.
install(TARGETS ${programs} RUNTIME DESTINATION .)
install(FILES data/template.wrt DESTINATION .)

# UTF-8 with a byte order mark and CR LF: Notepad shows that correctly on every Windows,
# whatever its locale, where code page 932 would be garbled outside a Japanese one.
nuberan_readme_changes(changes)
string(REPLACE "\n" "\r\n" changes "${changes}") # configure_file ends only the template's lines
configure_file(data/README-windows.txt README.txt @ONLY NEWLINE_STYLE CRLF)
# LICENSE as a text file Notepad opens; the notices of all the zip holds besides the programs.
configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
        DESTINATION .)

# Qt's DLLs by their targets: the window needs Gui and Widgets. CMake cannot find them
# by reading the executables here, because it lowercases the names it reads ("qt6core.dll")
# and this file system tells cases apart. The plugins go where Qt looks beside the exe.
find_package(Qt6 REQUIRED COMPONENTS Gui Widgets)
set(qt_libraries Qt6::Core Qt6::Gui Qt6::Widgets)
set(qt_plugins Qt6::QWindowsIntegrationPlugin Qt6::QWindowsVistaStylePlugin)
install(IMPORTED_RUNTIME_ARTIFACTS ${qt_libraries} RUNTIME DESTINATION . LIBRARY DESTINATION .)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin LIBRARY DESTINATION platforms)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin LIBRARY DESTINATION styles)

# Qt's own dialogs in Japanese. The Qt built from Debian's source has no translations,
# so the file comes from Debian's qt6-translations-l10n (tools/install-deps), of the same
# Qt version; the program loads it from translations/ beside itself.
find_file(NUBERAN_QTBASE_JA qtbase_ja.qm
          PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}" /usr/share/qt6/translations
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NUBERAN_QTBASE_JA)
    install(FILES "${NUBERAN_QTBASE_JA}" DESTINATION translations)
else()
    message(WARNING "qtbase_ja.qm not found (qt6-translations-l10n): the zip's Qt dialogs stay English")
endif()
nuberan_windows_notice(${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt DESTINATION .)

# The compiler's runtime DLLs (MinGW's) are found by reading all of the above.
set(tool_setup "")
if(CMAKE_CROSSCOMPILING)
    set(tool_setup "set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND [[${CMAKE_OBJDUMP}]])")
endif()
# Each path in brackets, so that spaces in it survive in the generated script.
function(bracketed_files out)
    list(TRANSFORM ARGN REPLACE "(.+)" "[[$<TARGET_FILE:\\1>]]")
    list(JOIN ARGN " " joined)
    set(${out} "${joined}" PARENT_SCOPE)
endfunction()
bracketed_files(program_files ${programs})
bracketed_files(library_files ${qt_libraries})
bracketed_files(plugin_files ${qt_plugins})
list(TRANSFORM NUBERAN_RUNTIME_DLL_DIRS REPLACE "(.+)" "[[\\1]]" OUTPUT_VARIABLE dll_dirs)
list(JOIN dll_dirs " " dll_dirs)
# What stays unresolved is Windows' own (kernel32.dll and the like) and Qt's, installed
# above. Debian's MinGW runtime carries debug information: the zip (cpack strips) does not.
install(CODE "
    ${tool_setup}
    file(GET_RUNTIME_DEPENDENCIES
        EXECUTABLES ${program_files}
        LIBRARIES ${library_files}
        MODULES ${plugin_files}
        DIRECTORIES ${dll_dirs}
        PRE_EXCLUDE_REGEXES [[^api-ms-]] [[^ext-ms-]]
        POST_EXCLUDE_REGEXES [[.*[Ss][Yy][Ss][Tt][Ee][Mm]32/.*]]
        RESOLVED_DEPENDENCIES_VAR resolved
        UNRESOLVED_DEPENDENCIES_VAR unresolved)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}\" TYPE SHARED_LIBRARY FILES \${resolved})
    if(CMAKE_INSTALL_DO_STRIP AND NOT [[${CMAKE_STRIP}]] STREQUAL \"\")
        file(GLOB_RECURSE dlls \"\${CMAKE_INSTALL_PREFIX}/*.dll\")
        foreach(dll IN LISTS dlls)
            execute_process(COMMAND [[${CMAKE_STRIP}]] --strip-unneeded \${dll}
                            COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
")
if(MSVC)
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
    include(InstallRequiredSystemLibraries)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "nuberan-writer-${PROJECT_VERSION}-windows-x64")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
include(CPack)
