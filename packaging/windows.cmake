# The ZIP for Windows users (cpack in the build folder, or cmake --build --preset windows
# --target package): trelk2dat.exe, a short text on using it and the example set.
install(TARGETS trelk2dat RUNTIME DESTINATION .)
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
include(CPack)
