# NUBERAN_RUNTIME_DLL_DIRS: the folders of the DLLs our programs load on Windows, for the
# tests under Wine (WINEPATH) and for the zip: Qt's own, and MinGW's runtime, looked up
# where the compiler keeps it.
set(NUBERAN_RUNTIME_DLL_DIRS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
if(MINGW)
    foreach(dll IN ITEMS libstdc++-6.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_ABSOLUTE "${found}")
            get_filename_component(found "${found}" DIRECTORY)
            list(APPEND NUBERAN_RUNTIME_DLL_DIRS "${found}")
        endif()
    endforeach()
    get_filename_component(found "${CMAKE_CXX_COMPILER}" DIRECTORY)
    list(APPEND NUBERAN_RUNTIME_DLL_DIRS "${found}")
endif()
list(REMOVE_DUPLICATES NUBERAN_RUNTIME_DLL_DIRS)
