# The Windows program's images and resources, made at build time from packaging/org.lomarix.users.svg
# (this build of Qt has no SVG support): PNGs for the window's icon, in the resources the Linux build
# takes the SVG from, and an ICO with the version information for the executable.

set(LOMARIX_ICON_SVG "${PROJECT_SOURCE_DIR}/packaging/org.lomarix.users.svg")
set(LOMARIX_ICON_SIZES 16 20 24 32 40 48 64 128 256)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)

# lomarix_program_icons(VAR): VAR gets the compiled resources ("app", as shell/app.qrc is on Linux)
# holding the PNGs under :/icons/program/.
function(lomarix_program_icons var)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/program-icons")
    set(pngs)
    set(entries)
    foreach(size ${LOMARIX_ICON_SIZES})
        set(png "${dir}/org.lomarix.users-${size}.png")
        add_custom_command(OUTPUT "${png}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
            COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o "${png}" "${LOMARIX_ICON_SVG}"
            DEPENDS "${LOMARIX_ICON_SVG}" VERBATIM)
        list(APPEND pngs "${png}")
        string(APPEND entries "    <file alias=\"org.lomarix.users-${size}.png\">${png}</file>\n")
    endforeach()
    set(LOMARIX_PROGRAM_ICON_PNGS "${pngs}" PARENT_SCOPE)
    file(WRITE "${dir}/app.qrc.in"
        "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/icons/program\">\n${entries}  </qresource>\n</RCC>\n")
    configure_file("${dir}/app.qrc.in" "${dir}/app.qrc" COPYONLY)
    set_source_files_properties(${pngs} PROPERTIES GENERATED TRUE)
    qt6_add_resources(sources "${dir}/app.qrc")
    set(${var} ${sources} PARENT_SCOPE)
endfunction()

# lomarix_windows_executable(TARGET PNGS...): a GUI program (no console) with the icon and the version
# information in its resources.
function(lomarix_windows_executable target)
    set(ico "${CMAKE_CURRENT_BINARY_DIR}/org.lomarix.users.ico")
    # The 256-pixel image stays PNG inside the ICO, as Windows expects.
    set(small ${ARGN})
    list(FILTER small EXCLUDE REGEX "-256\\.png$")
    set(large ${ARGN})
    list(FILTER large INCLUDE REGEX "-256\\.png$")
    add_custom_command(OUTPUT "${ico}"
        COMMAND ${ICOTOOL} -c -o "${ico}" ${small} -r ${large}
        DEPENDS ${ARGN} VERBATIM)
    set(LOMARIX_ICON_FILE "${ico}")
    set(LOMARIX_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/lomarix-users.rc.in"
                   "${CMAKE_CURRENT_BINARY_DIR}/lomarix-users.rc" @ONLY)
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/lomarix-users.rc" PROPERTIES
        OBJECT_DEPENDS "${ico}")
    target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/lomarix-users.rc")
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()
