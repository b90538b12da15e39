# Windows resources of the quorvane executable: icon, version information from
# project(VERSION) and the application manifest. Included from src/CMakeLists.txt
# when building for Windows; what it writes goes to <build>/packaging, where
# scripts/package-windows checks the manifest.
enable_language(RC)

set(QUORVANE_ICON_FILE "${CMAKE_CURRENT_LIST_DIR}/quorvane.ico")
set(QUORVANE_MANIFEST_FILE "${PROJECT_BINARY_DIR}/packaging/quorvane.manifest")
set(QUORVANE_VERSION_4 "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(QUORVANE_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
configure_file("${CMAKE_CURRENT_LIST_DIR}/quorvane.manifest" "${QUORVANE_MANIFEST_FILE}" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/quorvane.rc.in" "${PROJECT_BINARY_DIR}/packaging/quorvane.rc" @ONLY)
target_sources(quorvane PRIVATE "${PROJECT_BINARY_DIR}/packaging/quorvane.rc")
# windres does not see what the .rc file pulls in; rebuild when they change.
set_property(SOURCE "${PROJECT_BINARY_DIR}/packaging/quorvane.rc" APPEND PROPERTY
  OBJECT_DEPENDS "${QUORVANE_ICON_FILE}" "${QUORVANE_MANIFEST_FILE}")

# Some mingw-w64 toolchains link a default-manifest.o of their own into every
# executable; the executable must carry only ours. Where the compiler finds one,
# an empty object of that name is put first on its search path.
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=default-manifest.o
  OUTPUT_VARIABLE _quorvane_default_manifest OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(IS_ABSOLUTE "${_quorvane_default_manifest}" AND EXISTS "${_quorvane_default_manifest}")
  set(_quorvane_stub_dir "${PROJECT_BINARY_DIR}/packaging/no-default-manifest")
  file(MAKE_DIRECTORY "${_quorvane_stub_dir}")
  file(WRITE "${_quorvane_stub_dir}/empty.cpp" "")
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -c "${_quorvane_stub_dir}/empty.cpp"
      -o "${_quorvane_stub_dir}/default-manifest.o"
    RESULT_VARIABLE _quorvane_stub_result)
  if(NOT _quorvane_stub_result EQUAL 0)
    message(FATAL_ERROR "Could not make the empty default-manifest.o")
  endif()
  target_link_options(quorvane PRIVATE "-B${_quorvane_stub_dir}/")
endif()
