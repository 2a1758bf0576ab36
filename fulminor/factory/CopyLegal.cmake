# Fills the "Legal" folder of a plug-in's factory data: the project's own notice, and for every shared
# library the module loads (besides the C and C++ runtimes) the copyright file of the Debian package that
# installed it, as "<package>.txt", with "Libraries.txt" naming the package of each library.
#   cmake -DMODULE=<plug-in .so> -DLEGAL=<folder> -DNOTICES=<folder of our own notices> -P CopyLegal.cmake

set(runtime_pattern "^(linux-vdso|ld-linux|libc|libm|libstdc\\+\\+|libgcc_s|libpthread|libdl|librt|libasan|libubsan|libtsan|liblsan)[.-]")

execute_process(COMMAND ldd "${MODULE}" OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ldd cannot list the libraries of ${MODULE}")
endif()

file(MAKE_DIRECTORY "${LEGAL}")
file(GLOB notices "${NOTICES}/*.txt")
file(COPY ${notices} DESTINATION "${LEGAL}")

set(index "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[ \t]*([^ \t]+) => ([^ \t]+) ")
    continue()
  endif()
  set(soname "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  if(soname MATCHES "${runtime_pattern}")
    continue()
  endif()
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
