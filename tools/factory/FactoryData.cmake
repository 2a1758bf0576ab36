# The factory data folders beside the plug-in modules: the factory presets, written by each build's own
# preset save from tools/factory/FactoryPresets.txt, and the "Legal" folder with the licence texts of every
# library a module loads, taken from the installed packages' copyright files.

foreach(variant stereo mono)
  set(generator tarsk-factory-presets-${variant})
  add_executable(${generator} factory/FactoryPresetsMain.cpp "${CMAKE_SOURCE_DIR}/plugin/vst/entry/PluginMain.cpp")
  target_link_libraries(${generator} PRIVATE tarsk_plugin-ui tarsk_plugin)
  if(variant STREQUAL "mono")
    target_compile_definitions(${generator} PRIVATE TARSK_MONO_BUILD=1)
  endif()
endforeach()

set(TARSK_FACTORY_PRESETS_SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/factory/FactoryPresets.txt")
set(TARSK_LEGAL_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/factory/Legal")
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
      "-DNOTICES=${TARSK_LEGAL_SOURCE_DIR}" -P "${CMAKE_CURRENT_SOURCE_DIR}/factory/CopyLegal.cmake"
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS tarsk-factory-presets-${variant} ${module} "${TARSK_FACTORY_PRESETS_SOURCE}"
      "${CMAKE_CURRENT_SOURCE_DIR}/factory/CopyLegal.cmake" "${TARSK_LEGAL_SOURCE_DIR}/VH Fulminor.txt"
    COMMENT "Factory data of the ${variant} plug-in"
    VERBATIM)
  list(APPEND factory_stamps "${stamp}")
endforeach()
add_custom_target(tarsk_factory_data ALL DEPENDS ${factory_stamps})
