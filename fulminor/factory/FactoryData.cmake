# The factory data folders beside the plug-in modules: the script checker program that skins' scripts are
# compiled in first (scripting/ScriptCheckServer.h), the factory presets, written by each build's own
# preset save from fulminor/factory/FactoryPresets.txt, the "Legal" folder with the licence texts of every
# library a module loads, taken from the installed packages' copyright files, and the user manual
# "manual.pdf", typeset by groff from fulminor/factory/manual with the parameter table that each module's
# generator prints from the plug-in's own descriptors.

foreach(variant stereo mono)
  set(generator tarsk-factory-presets-${variant})
  add_executable(${generator} factory/FactoryPresetsMain.cpp PluginMain.cpp)
  target_link_libraries(${generator} PRIVATE tarsk_fulminor)
  tarsk_use_exit_list(${generator})
  if(variant STREQUAL "mono")
    target_compile_definitions(${generator} PRIVATE TARSK_MONO_BUILD=1)
  endif()
endforeach()

# The pictures of the factory default skin, drawn by our own small program at build time.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TARSK_SKIN_ART REQUIRED IMPORTED_TARGET cairo)
add_executable(tarsk-skin-art factory/SkinArtMain.cpp)
target_link_libraries(tarsk-skin-art PRIVATE PkgConfig::TARSK_SKIN_ART)

# Pictures of the editor for the manual: a host stand-in that opens a module's editor on an X display and
# writes its pixels (run by fulminor/factory/render-editor-pictures.sh under a private Xvfb; the pictures are
# committed in fulminor/factory/manual/pictures, so the build itself needs no display).
pkg_check_modules(TARSK_PICTURE_DEPS REQUIRED IMPORTED_TARGET x11 cairo cairo-png zlib)
add_executable(tarsk-editor-picture factory/EditorPictureMain.cpp)
target_link_libraries(tarsk-editor-picture PRIVATE tarsk_tools PkgConfig::TARSK_PICTURE_DEPS)

set(TARSK_FACTORY_PRESETS_SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/factory/FactoryPresets.txt")
set(TARSK_LEGAL_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/factory/Legal")
set(TARSK_PARAMETER_DESCRIPTIONS "${CMAKE_CURRENT_SOURCE_DIR}/factory/ParameterDescriptions.txt")
set(TARSK_MANUAL_SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/factory/manual/manual.ms")
set(TARSK_DEFAULT_SKIN "${CMAKE_CURRENT_SOURCE_DIR}/factory/Skins/default.xml")
file(GLOB TARSK_DEFAULT_SKIN_PARTS CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/factory/Skins/default/*.xml")
set(TARSK_ABOUT_SKIN "${CMAKE_CURRENT_SOURCE_DIR}/factory/About/about.xml")
# The image loaders the platform's image decoder opens by name (GIF, BMP, TIFF): what they load is listed
# in the legal texts too.
pkg_get_variable(TARSK_PIXBUF_LOADER_DIR gdk-pixbuf-2.0 gdk_pixbuf_moduledir)
set(TARSK_PIXBUF_LOADERS)
foreach(format gif bmp tiff)
  set(loader "${TARSK_PIXBUF_LOADER_DIR}/libpixbufloader-${format}.so")
  if(NOT EXISTS "${loader}")
    message(FATAL_ERROR "gdk-pixbuf has no ${format} loader at ${loader}")
  endif()
  list(APPEND TARSK_PIXBUF_LOADERS "${loader}")
endforeach()
find_program(TARSK_GROFF groff)
if(NOT TARSK_GROFF)
  message(FATAL_ERROR "groff is missing: the user manual is typeset with it (scripts/install-deps.sh installs it)")
endif()
set(factory_home "${CMAKE_CURRENT_BINARY_DIR}/factory-home")
set(factory_stamps)
foreach(variant stereo mono)
  set(module tarsk_vst_${variant})
  set(data "$<TARGET_FILE_DIR:${module}>/$<TARGET_FILE_BASE_NAME:${module}> data")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/factory-data-${variant}.stamp")
  # The generator runs with a home folder of its own: an instance creates its per-user folders there.
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${data}/Presets" "${data}/Legal"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${factory_home}"
    COMMAND ${CMAKE_COMMAND} -E env HOME=${factory_home} XDG_CONFIG_HOME=${factory_home}/.config
      XDG_DATA_HOME=${factory_home}/.local/share
      $<TARGET_FILE:tarsk-factory-presets-${variant}> "${TARSK_FACTORY_PRESETS_SOURCE}" "${data}/Presets"
    COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:${module}> "-DLEGAL=${data}/Legal"
      "-DNOTICES=${TARSK_LEGAL_SOURCE_DIR}" "-DLOADED=${TARSK_PIXBUF_LOADERS}"
      -P "${CMAKE_CURRENT_SOURCE_DIR}/factory/CopyLegal.cmake"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${data}/Skins/default"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${data}/Skins/default"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${TARSK_DEFAULT_SKIN}" "${data}/Skins/default.xml"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TARSK_DEFAULT_SKIN_PARTS} "${data}/Skins/default"
    COMMAND $<TARGET_FILE:tarsk-skin-art> "${data}/Skins/default"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${data}/About"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${TARSK_ABOUT_SKIN}" "${data}/About/about.xml"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tarsk-script-check> "${data}/"
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS tarsk-factory-presets-${variant} ${module} tarsk-script-check "${TARSK_FACTORY_PRESETS_SOURCE}"
      "${TARSK_DEFAULT_SKIN}"
      ${TARSK_DEFAULT_SKIN_PARTS} tarsk-skin-art "${TARSK_ABOUT_SKIN}"
      "${CMAKE_CURRENT_SOURCE_DIR}/factory/CopyLegal.cmake" "${TARSK_LEGAL_SOURCE_DIR}/VH Fulminor.txt"
    COMMENT "Factory data of the ${variant} plug-in"
    VERBATIM)
  list(APPEND factory_stamps "${stamp}")

  # The manual: the table first (a setting without a description stops the build here), then two groff runs.
  set(manual_work "${CMAKE_CURRENT_BINARY_DIR}/manual-${variant}")
  set(manual_table "${manual_work}/parameters-generated.tbl")
  set(manual_stamp "${CMAKE_CURRENT_BINARY_DIR}/manual-${variant}.stamp")
  set(manual_pictures "${CMAKE_CURRENT_SOURCE_DIR}/factory/manual/pictures")
  file(GLOB manual_picture_files CONFIGURE_DEPENDS "${manual_pictures}/editor-*.pdf" "${manual_pictures}/editor-*.png")
  add_custom_command(OUTPUT "${manual_stamp}" "${manual_table}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${manual_work}" "${factory_home}"
    COMMAND ${CMAKE_COMMAND} -E env HOME=${factory_home} XDG_CONFIG_HOME=${factory_home}/.config
      XDG_DATA_HOME=${factory_home}/.local/share
      $<TARGET_FILE:tarsk-factory-presets-${variant}> --manual-table "${TARSK_PARAMETER_DESCRIPTIONS}" "${manual_table}"
    COMMAND ${CMAKE_COMMAND} "-DGROFF=${TARSK_GROFF}" "-DSOURCE=${TARSK_MANUAL_SOURCE}" "-DTABLE=${manual_table}"
      "-DWORK=${manual_work}" "-DMODULE=$<TARGET_FILE_BASE_NAME:${module}>"
      "-DVARIANT=${variant}" "-DOUTPUT=${data}/manual.pdf" "-DPICTURE_DIR=${manual_pictures}"
      -P "${CMAKE_CURRENT_SOURCE_DIR}/factory/MakeManual.cmake"
    COMMAND ${CMAKE_COMMAND} -E touch "${manual_stamp}"
    DEPENDS tarsk-factory-presets-${variant} ${module} "${TARSK_PARAMETER_DESCRIPTIONS}" "${TARSK_MANUAL_SOURCE}"
      "${CMAKE_CURRENT_SOURCE_DIR}/factory/MakeManual.cmake" ${manual_picture_files}
    COMMENT "User manual of the ${variant} plug-in"
    VERBATIM)
  list(APPEND factory_stamps "${manual_stamp}")
endforeach()
add_custom_target(tarsk_factory_data ALL DEPENDS ${factory_stamps})

# The module tests read the manuals' generated tables. tests/ is read after this folder: the wiring waits
# until the whole tree is read (the folder is passed now, while this is the current binary folder).
function(tarsk_factory_wire_tests binary_dir TARSK_PARAMETER_DESCRIPTIONS)
  if(TARGET tests_fulminor)
    add_dependencies(tests_fulminor tarsk-factory-presets-mono)
    target_compile_definitions(tests_fulminor PRIVATE
      TARSK_MANUAL_TABLE_STEREO="${binary_dir}/manual-stereo/parameters-generated.tbl"
      TARSK_MANUAL_TABLE_MONO="${binary_dir}/manual-mono/parameters-generated.tbl"
      TARSK_PARAMETER_DESCRIPTIONS="${TARSK_PARAMETER_DESCRIPTIONS}"
      TARSK_FACTORY_GENERATOR_MONO="$<TARGET_FILE:tarsk-factory-presets-mono>")
  endif()
endfunction()
cmake_language(EVAL CODE
  "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL tarsk_factory_wire_tests [[${CMAKE_CURRENT_BINARY_DIR}]]
    [[${TARSK_PARAMETER_DESCRIPTIONS}]])")
