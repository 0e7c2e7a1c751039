# The ZIP for Windows users (cpack in the build folder, or cmake --build --preset windows
# --target package): trelk-converter.exe with its settings file trelk-converter.ini,
# trelk2dat.exe, a short text on using them, the example set and SHA256SUMS.txt.
install(TARGETS trelk2dat RUNTIME DESTINATION .)

# Each program carries its version, the one that its --version prints.
function(trelk_version_resource program description)
    set(TRELK_PROGRAM ${program})
    set(TRELK_PROGRAM_DESCRIPTION "${description}")
    set(resource ${CMAKE_CURRENT_BINARY_DIR}/${program}-version.rc)
    configure_file(windows/version.rc.in ${resource} @ONLY)
    target_sources(${program} PRIVATE ${resource})
endfunction()
trelk_version_resource(trelk2dat "Trelk Screen Converter, command line")

if(TARGET trelk-converter)
    # The window's resources: its icon (made once from the PNGs of src/app/icons), its version
    # and its manifest, compiled by windres; a program of the GUI subsystem.
    trelk_version_resource(trelk-converter "Trelk Screen Converter")
    set(TRELK_ICON ${CMAKE_CURRENT_SOURCE_DIR}/windows/trelk-converter.ico)
    set(TRELK_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/trelk-converter.manifest)
    set(resources ${CMAKE_CURRENT_BINARY_DIR}/trelk-converter.rc)
    configure_file(windows/trelk-converter.manifest.in ${TRELK_MANIFEST} @ONLY)
    configure_file(windows/trelk-converter.rc.in ${resources} @ONLY)
    set_source_files_properties(${resources} PROPERTIES
        OBJECT_DEPENDS "${TRELK_ICON};${TRELK_MANIFEST}")
    target_sources(trelk-converter PRIVATE ${resources})
    set_target_properties(trelk-converter PROPERTIES WIN32_EXECUTABLE ON)
    # wmain takes the arguments in UTF-16 (TRELK_MAIN).
    target_link_options(trelk-converter PRIVATE -municode)
    install(TARGETS trelk-converter RUNTIME DESTINATION .)
    # A settings file beside the window makes the unpacked folder a portable copy: it keeps
    # its settings there and never writes the registry.
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/windows/trelk-converter.ini DESTINATION .)
endif()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/windows/README-Windows.txt DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/examples/scene.FNT ${CMAKE_SOURCE_DIR}/examples/scene.SCR
              ${CMAKE_SOURCE_DIR}/examples/scene.COL ${CMAKE_SOURCE_DIR}/examples/scene.dat
        DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME trelk-screen-converter)
set(CPACK_PACKAGE_VENDOR "Trelk Screen Converter developers")
set(CPACK_PACKAGE_FILE_NAME trelk-screen-converter-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
# SHA256SUMS.txt: the sums of the ZIP's files, made from the staged (stripped) files.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/windows/sha256sums.cmake)
include(CPack)
