# Fills the "Legal" folder of a plug-in's factory data: the project's own notice, and for every shared
# library the module loads (besides the C and C++ runtimes) the copyright file of the Debian package that
# installed it, as "<package>.txt", with "Libraries.txt" naming the package of each library. LOADED lists the
# modules the plug-in opens by name at run time (the image loaders): they and the libraries they need count
# as well.
#   cmake -DMODULE=<plug-in .so> -DLEGAL=<folder> -DNOTICES=<folder of our own notices> [-DLOADED=<a;b>]
#         -P CopyLegal.cmake

cmake_policy(SET CMP0057 NEW)
set(runtime_pattern "^(linux-vdso|ld-linux|libc|libm|libstdc\\+\\+|libgcc_s|libpthread|libdl|librt|libasan|libubsan|libtsan|liblsan)[.-]")

set(listing "")
foreach(file IN ITEMS "${MODULE}" ${LOADED})
  execute_process(COMMAND ldd "${file}" OUTPUT_VARIABLE libraries RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "ldd cannot list the libraries of ${file}")
  endif()
  string(APPEND listing "${libraries}\n")
endforeach()
# The loaded modules themselves, in the form ldd gives.
foreach(file IN LISTS LOADED)
  get_filename_component(name "${file}" NAME)
  string(APPEND listing "\t${name} => ${file} (0)\n")
endforeach()

file(MAKE_DIRECTORY "${LEGAL}")
file(GLOB notices "${NOTICES}/*.txt")
file(COPY ${notices} DESTINATION "${LEGAL}")

set(index "")
set(seen "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[ \t]*([^ \t]+) => ([^ \t]+) ")
    continue()
  endif()
  set(soname "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  if(soname MATCHES "${runtime_pattern}" OR soname IN_LIST seen)
    continue()
  endif()
  list(APPEND seen "${soname}")
  # dpkg knows a file by the path its package installed, which merged /usr may spell differently.
  file(REAL_PATH "${path}" real)
  set(package "")
  foreach(candidate "${path}" "${real}" "/usr${path}" "/usr${real}")
    execute_process(COMMAND dpkg-query -S "${candidate}" OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE missing)
    if(NOT missing AND owner MATCHES "^([^:,]+)")
      set(package "${CMAKE_MATCH_1}")
      break()
    endif()
  endforeach()
  if(package STREQUAL "")
    message(FATAL_ERROR "no installed package owns ${path} (${soname})")
  endif()
  set(copyright "/usr/share/doc/${package}/copyright")
  if(NOT EXISTS "${copyright}")
    message(FATAL_ERROR "${package} has no copyright file at ${copyright}")
  endif()
  configure_file("${copyright}" "${LEGAL}/${package}.txt" COPYONLY)
  string(APPEND index "${soname}: ${package}\n")
endforeach()
file(WRITE "${LEGAL}/Libraries.txt" "${index}")
