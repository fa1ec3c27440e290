# The Windows build's own part (the top CMakeLists.txt includes it when the
# toolchain is tools/windows/toolchain.cmake): the six programs made Windows
# programs with their icons and manifest, the desktop's units that differ
# on Windows, and the tests that run under Wine.

# The icons come from a native build's (SESTICA_ICON_DIR, tools/windows/build
# makes them in build-windows/host), each program's sizes in one .ico.
set(SESTICA_ICON_DIR "" CACHE PATH "A native build's doc/icons (hicolor sizes of each program's icon)")
if(NOT SESTICA_ICON_DIR)
  message(FATAL_ERROR "The Windows build takes its icons from a native build: set SESTICA_ICON_DIR")
endif()
find_program(ICOTOOL icotool REQUIRED)
set(windows_resources ${CMAKE_BINARY_DIR}/windows-resources)
set(windows_icons)
foreach(p ${SESTICA_PROGRAMS})
  set(pngs)
  foreach(size ${SESTICA_ICON_SIZES})
    list(APPEND pngs ${SESTICA_ICON_DIR}/${size}x${size}/apps/${p}.png)
  endforeach()
  # The sizes up to 48 as Windows' own bitmaps, the larger as PNG inside the
  # icon (as Windows keeps its own large icons).
  set(small ${pngs})
  list(FILTER small INCLUDE REGEX "/(16|32|48)x")
  set(large ${pngs})
  list(FILTER large EXCLUDE REGEX "/(16|32|48)x")
  list(TRANSFORM large PREPEND "--raw=")
  add_custom_command(
    OUTPUT ${windows_resources}/${p}.ico
    COMMAND ${ICOTOOL} -c -o ${windows_resources}/${p}.ico ${small} ${large}
    DEPENDS ${pngs}
    COMMENT "The icon of ${p}.exe")
  list(APPEND windows_icons ${windows_resources}/${p}.ico)
  configure_file(${PROJECT_SOURCE_DIR}/tools/windows/program.rc.in ${windows_resources}/${p}.rc @ONLY)
  set_source_files_properties(${windows_resources}/${p}.rc PROPERTIES
    OBJECT_DEPENDS "${windows_resources}/${p}.ico;${PROJECT_SOURCE_DIR}/tools/windows/program.manifest")
  target_sources(${p} PRIVATE ${windows_resources}/${p}.rc)
  add_dependencies(${p} windows_icons)
  # A Windows program: no console is made for it (windows_process.cpp).
  target_link_options(${p} PRIVATE -mwindows)
endforeach()

add_custom_target(windows_icons DEPENDS ${windows_icons})

# The desktop's units with Windows' own calls, in place of the POSIX ones:
# the renderer's choice (no probe in a child), files read from outside,
# and the Pictures Known Folder for the captures. The X11 units build as
# what they are off X: nothing.
if(SESTICA_DESKTOP)
  get_target_property(desktop_sources sestica_desktop SOURCES)
  foreach(unit renderer_probe outside_file capture_folder)
    list(TRANSFORM desktop_sources REPLACE "^${unit}\\.cpp$" "${unit}_windows.cpp")
  endforeach()
  set_property(TARGET sestica_desktop PROPERTY SOURCES ${desktop_sources})
  target_link_libraries(sestica_desktop PRIVATE shell32 ole32 uuid dxguid)
endif()

if(BUILD_TESTING)
  add_subdirectory(tests/windows)
endif()
