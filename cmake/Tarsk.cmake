# tarsk_platform_sources_last(<out> source...)
# In a unity build a source sees the macros of the sources before it in its group. Xlib, GLX and
# fontconfig define plain words (None, Bool, Status...) as macros, so the sources that reach them go
# last, after every source that must not see those macros. Without a unity build the order is kept.
function(tarsk_platform_sources_last out)
  set(sources ${ARGN})
  if(CMAKE_UNITY_BUILD)
    set(plain_sources "")
    set(platform_sources "")
    foreach(source IN LISTS sources)
      file(STRINGS "${source}" platform_include LIMIT_COUNT 1
        REGEX "#include [<\"](X11/|GL/glx|fontconfig/|gui/x11/|.*\\.cpp\")")
      if(platform_include OR source MATCHES "/x11/[^/]*$")
        list(APPEND platform_sources "${source}")
      else()
        list(APPEND plain_sources "${source}")
      endif()
    endforeach()
    set(sources ${plain_sources} ${platform_sources})
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# tarsk_add_library(<folder> [SUBDIRS dir...] [DEPS target...] [PACKAGES target...])
# One static library per subsystem folder: every .cpp of the folder (and of the
# listed subfolders) is compiled into tarsk_<folder>.
function(tarsk_add_library folder)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS;PACKAGES" ${ARGN})
  set(globs "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  foreach(sd IN LISTS ARG_SUBDIRS)
    list(APPEND globs "${CMAKE_CURRENT_SOURCE_DIR}/${sd}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${sd}/*.c")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  tarsk_platform_sources_last(sources ${sources})
  set(target tarsk_${folder})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_PACKAGES})
    # In a unity group a source is an included file, where g++ warns of every type of an anonymous
    # namespace used in a class of the file (as it would in a header).
    if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PACKAGES})
  endif()
  set_property(GLOBAL APPEND PROPERTY TARSK_LIBRARIES ${target})
endfunction()

# tarsk_use_exit_list(<target>)
# A module or program that links the core keeps the destructors of its static objects and its atexit
# functions in a list of its own (core/exit/ModuleExit.cpp): at exit, while a plug-in instance or core is
# still open, the destructors are left alone, so that the instance's threads never meet a destroyed object.
function(tarsk_use_exit_list target)
  target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/core/exit/ModuleExit.cpp")
  set_source_files_properties("${CMAKE_SOURCE_DIR}/core/exit/ModuleExit.cpp" TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_link_options(${target} PRIVATE "LINKER:--wrap=__cxa_atexit" "LINKER:--wrap=atexit")
endfunction()

# tarsk_use_script_checker(<target>)
# A program that loads skins from the build tree (a test, fuzz or benchmark program) names the script checker
# of the build (tests/ScriptCheckProgram.cpp); a plug-in module finds its own in its factory data folder.
function(tarsk_use_script_checker target)
  target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ScriptCheckProgram.cpp")
  target_compile_definitions(${target} PRIVATE TARSK_SCRIPT_CHECK_PROGRAM="$<TARGET_FILE:tarsk-script-check>")
  add_dependencies(${target} tarsk-script-check)
endfunction()
