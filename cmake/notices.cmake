# The licence notices that travel with the programs, and README.txt's change history.
# The licence texts in data/licenses are Debian's own files, copied unchanged
# (tools/test-windows checks them against the installed ones).

find_program(NUBERAN_DPKG_QUERY dpkg-query)

# Where `file` (a DLL or data file the zip takes from the build machine) comes from, as lines
# for THIRD-PARTY.txt: the Debian package holding it and how to get the source, or nothing
# when no Debian package holds it.
function(nuberan_debian_origin file out)
    set(${out} "" PARENT_SCOPE)
    if(NOT NUBERAN_DPKG_QUERY OR NOT EXISTS "${file}")
        return()
    endif()
    file(REAL_PATH "${file}" file)
    execute_process(COMMAND ${NUBERAN_DPKG_QUERY} -S "${file}" OUTPUT_VARIABLE owner
                    RESULT_VARIABLE failed ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed)
        return()
    endif()
    string(REGEX REPLACE ":.*" "" package "${owner}")
    execute_process(COMMAND ${NUBERAN_DPKG_QUERY} -W
                            "-f=\${Version}|\${source:Package}|\${source:Version}|\${Built-Using}"
                            ${package}
                    OUTPUT_VARIABLE fields RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
        return()
    endif()
    string(REPLACE "|" ";" fields "${fields}")
    list(GET fields 0 version)
    list(GET fields 1 source)
    list(GET fields 2 source_version)
    list(GET fields 3 built_using)
    # The source package and those it was built from ("gcc-12 (= 12.2.0-14+deb12u1)").
    set(sources "${source}=${source_version}")
    string(REGEX MATCHALL "[^ ,]+ \\(= [^)]+\\)" built_from "${built_using}")
    foreach(entry IN LISTS built_from)
        string(REGEX REPLACE "([^ ]+) \\(= ([^)]+)\\)" "\\1=\\2" entry "${entry}")
        list(APPEND sources "${entry}")
    endforeach()
    set(urls "")
    foreach(entry IN LISTS sources)
        string(REPLACE "=" "/" path "${entry}")
        string(REPLACE "+" "%2B" path "${path}")
        list(APPEND urls "https://snapshot.debian.org/package/${path}/")
    endforeach()
    list(JOIN sources " " apt_names)
    list(JOIN urls "\n     " url_lines)
    set(${out} "   Debian のパッケージ ${package} ${version} のもの
   / from Debian's package ${package} ${version}
   ソース / source: apt-get source ${apt_names}
     ${url_lines}" PARENT_SCOPE)
endfunction()

# THIRD-PARTY.txt of the Windows zip at `out`: data/third-party-windows.txt.in (which file
# of the zip each notice covers, the exact versions and where their source is), then the
# licence texts, in UTF-8 with a byte order mark and CR LF like README.txt.
function(nuberan_windows_notice out)
    set(qt_version ${Qt6_VERSION})
    # tools/build-qt-windows leaves the Debian source version it built beside the build.
    set(stamp "${QT6_INSTALL_PREFIX}/.built-from")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" built_from)
        string(STRIP "${built_from}" built_from) # "qt6-base 6.4.2+dfsg-10"
        string(REPLACE " " "=" apt_name "${built_from}")
        string(REPLACE " " "/" path "${built_from}")
        string(REPLACE "+" "%2B" path "${path}")
        set(qt_origin "   Debian のソースパッケージ ${built_from} を、そのまま tools/build-qt-windows
   （ぬべらんライターのソースにあります）で MinGW-w64 向けにビルドしたもの
   / Debian's source package ${built_from} as it is, built for MinGW-w64 by
   tools/build-qt-windows, which is in nuberan-writer's source (its options are there)
   ソース / source: apt-get source ${apt_name}
     https://snapshot.debian.org/package/${path}/")
    else()
        string(REGEX MATCH "^[0-9]+\\.[0-9]+" series "${Qt6_VERSION}")
        set(qt_origin "   ソース / source: https://download.qt.io/archive/qt/${series}/${Qt6_VERSION}/submodules/ (qtbase)")
    endif()
    set(translations_origin "   ソース / source: https://download.qt.io/archive/qt/ (qttranslations)")
    if(NUBERAN_QTBASE_JA)
        nuberan_debian_origin("${NUBERAN_QTBASE_JA}" found)
        if(found)
            set(translations_origin "${found}")
        endif()
    endif()
    set(gcc_origin "   ソース / source: GCC ${CMAKE_CXX_COMPILER_VERSION}, https://gcc.gnu.org/")
    set(mingw_origin "   ソース / source: https://www.mingw-w64.org/")
    if(MINGW)
        foreach(pair IN ITEMS "gcc_origin|libstdc++-6.dll" "mingw_origin|libwinpthread-1.dll")
            string(REPLACE "|" ";" pair "${pair}")
            list(GET pair 0 variable)
            list(GET pair 1 dll)
            execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                            OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
            nuberan_debian_origin("${path}" found)
            if(found)
                set(${variable} "${found}")
            endif()
        endforeach()
    endif()

    configure_file(${PROJECT_SOURCE_DIR}/data/third-party-windows.txt.in ${out}.head @ONLY)
    file(READ ${out}.head text)
    set(texts
        "A|GNU Lesser General Public License, version 3|LGPL-3"
        "B|GNU General Public License, version 3|GPL-3"
        "C|Debian's copyright file of qt6-base|qt6-base.copyright"
        "D|Debian's copyright file of qt6-translations|qt6-translations.copyright"
        "E|Debian's copyright file of gcc-mingw-w64|gcc-mingw-w64.copyright"
        "F|Debian's copyright file of mingw-w64|mingw-w64.copyright")
    foreach(entry IN LISTS texts)
        string(REPLACE "|" ";" entry "${entry}")
        list(GET entry 0 letter)
        list(GET entry 1 title)
        list(GET entry 2 name)
        set(file ${PROJECT_SOURCE_DIR}/data/licenses/${name})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
        file(READ ${file} licence)
        string(REPEAT "=" 78 rule)
        string(APPEND text "\n\n${rule}\n${letter}. ${title}\n${rule}\n\n${licence}")
    endforeach()
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${out} "${text}")
    file(REMOVE ${out}.head)
endfunction()

# README.txt's 更新履歴: CHANGELOG.md from its first version heading on, in Japanese alone
# (each English line, "  / ...", left out) and without the Markdown heading marks.
function(nuberan_readme_changes out)
    set(changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
    file(READ ${changelog} text)
    string(FIND "${text}" "\n## " start)
    if(start LESS 0)
        message(FATAL_ERROR "CHANGELOG.md has no version heading (\"## \")")
    endif()
    math(EXPR start "${start} + 1")
    string(SUBSTRING "${text}" ${start} -1 text)
    string(REGEX REPLACE "\n  / [^\n]*" "" text "${text}")
    string(REGEX REPLACE "(^|\n)## " "\\1" text "${text}")
    string(STRIP "${text}" text)
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
