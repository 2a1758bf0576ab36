# The two plug-in modules, "VH Fulminor VST.so" (stereo) and "VH Fulminor VST(Mono).so", built from the
# same sources: tarsk_plugin, the plug-in models of tarsk_plugin-ui and everything below them, plus the
# entry units of plugin/vst/entry, which are
# compiled per module (the mono one with TARSK_MONO_BUILD). Each module exports only VSTPluginMain and
# main, binds its own symbols first (-Bsymbolic) so that several copies can live in one host, and gets its
# factory data folder "<name> data" beside it.

set(TARSK_VST_ENTRY_DIR "${CMAKE_CURRENT_SOURCE_DIR}/vst/entry")
set(TARSK_VST_ENTRY_SOURCES "${TARSK_VST_ENTRY_DIR}/PluginMain.cpp" "${TARSK_VST_ENTRY_DIR}/VSTPluginMain.cpp")
set(TARSK_VST_EXPORTS "${TARSK_VST_ENTRY_DIR}/exports.map")

function(tarsk_add_vst_module target output_name)
  add_library(${target} MODULE ${TARSK_VST_ENTRY_SOURCES})
  # The plug-in's own models (plugin-ui/) lie above the skin engine, which tarsk_plugin must not reach.
  target_link_libraries(${target} PRIVATE tarsk_plugin-ui tarsk_plugin)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME "${output_name}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${TARSK_VST_EXPORTS}")
  target_link_options(${target} PRIVATE
    "LINKER:--as-needed"
    "LINKER:--version-script=${TARSK_VST_EXPORTS}"
    "LINKER:--exclude-libs,ALL"
    "LINKER:-Bsymbolic")
  # clang links a sanitizer's runtime into the program only: a sanitized module leaves those symbols to it.
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (TARSK_SANITIZE OR TARSK_TSAN OR TARSK_FUZZ)))
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${target}>/${output_name} data"
    VERBATIM)
endfunction()

tarsk_add_vst_module(tarsk_vst_stereo "VH Fulminor VST")
tarsk_add_vst_module(tarsk_vst_mono "VH Fulminor VST(Mono)")
target_compile_definitions(tarsk_vst_mono PRIVATE TARSK_MONO_BUILD=1)

# The plug-in tests load the real modules through the offline host. tests/ is read after this folder, so
# the wiring waits until the whole tree is read.
function(tarsk_vst_wire_tests)
  if(TARGET tests_plugin)
    add_dependencies(tests_plugin tarsk_vst_stereo tarsk_vst_mono)
    target_compile_definitions(tests_plugin PRIVATE
      TARSK_VST_STEREO_MODULE="$<TARGET_FILE:tarsk_vst_stereo>"
      TARSK_VST_MONO_MODULE="$<TARGET_FILE:tarsk_vst_mono>")
    # The factory data folders beside the modules are made by tools/factory.
    if(TARGET tarsk_factory_data)
      add_dependencies(tests_plugin tarsk_factory_data)
      target_compile_definitions(tests_plugin PRIVATE
        TARSK_FACTORY_PRESETS_SOURCE="${CMAKE_SOURCE_DIR}/tools/factory/FactoryPresets.txt")
    endif()
    if(TARGET tarsk_tools)
      target_link_libraries(tests_plugin PRIVATE tarsk_tools)
      target_compile_definitions(tests_plugin PRIVATE TARSK_VSTHOST_PROGRAM="$<TARGET_FILE:tarsk-vsthost>")
      add_dependencies(tests_plugin tarsk-vsthost)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tarsk_vst_wire_tests)
