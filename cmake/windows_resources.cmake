# SPDX-License-Identifier: GPL-2.0-or-later
# A Windows program's resources, compiled by windres (Debian's mingw-w64
# binutils): vt_windows_resources(TARGET DESCRIPTION WINDOW) embeds its
# application manifest (cmake/windows/program.manifest.in) and its version
# information (cmake/windows/program.rc.in) with the project's version, which
# debian/changelog gives; a program with a window (WINDOW true) is declared
# aware of each monitor's DPI and carries the icon cmake/windows/make_icon.py
# draws.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(vt_windows_resources target description window)
    set(VT_PROGRAM ${target})
    set(VT_DESCRIPTION "${description}")
    set(VT_FILE_VERSION "${PROJECT_VERSION}.0")
    string(REPLACE "." "," VT_FILE_VERSION_COMMAS "${VT_FILE_VERSION}")
    set(dir ${PROJECT_BINARY_DIR}/resources/${target})
    set(made ${dir}/${target}.manifest)
    if(window)
        set(VT_DPI_NOTE "its window sharp on every monitor, at each one's own scale.")
        set(VT_DPI_SETTINGS
            "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>\n"
            "      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>")
        string(JOIN "" VT_DPI_SETTINGS ${VT_DPI_SETTINGS})
        set(icon ${dir}/${target}.ico)
        add_custom_command(OUTPUT ${icon}
            COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/windows/make_icon.py ${icon}
            DEPENDS ${PROJECT_SOURCE_DIR}/cmake/windows/make_icon.py
            COMMENT "Drawing ${target}'s icon" VERBATIM)
        set(VT_ICON_RESOURCE "// The icon the system shows for the program.\n1 ICON \"${icon}\"")
        list(APPEND made ${icon})
    else()
        set(VT_DPI_NOTE "no window of its own.")
        set(VT_DPI_SETTINGS "")
        set(VT_ICON_RESOURCE "")
    endif()
    set(VT_MANIFEST ${dir}/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in ${VT_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${dir}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${dir}/${target}.rc)
    # windres reads the files the script names: the object waits for them.
    set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${made}")
endfunction()
