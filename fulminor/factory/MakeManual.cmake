# Typesets the user manual into a PDF (cmake -P). Variables: GROFF (the groff program), SOURCE (manual.ms),
# TABLE (the parameter table that the plug-in's generator wrote), WORK (a folder of this build), MODULE (the
# plug-in's name), VARIANT (stereo or mono), OUTPUT (the PDF to write), and optionally PICTURE_DIR (the
# editor's pictures; render-editor-pictures.sh makes them). The plug-in's version comes from the
# table's ".ds version" line.
#
# groff runs twice: the first run reports the page of every heading, which the second prints on the contents
# page. The contents page is a page of its own in both runs, so the pages do not move between them.

foreach(variable GROFF SOURCE TABLE WORK MODULE VARIANT OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "MakeManual.cmake: ${variable} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${TABLE}" "${WORK}/parameters.tbl")
file(STRINGS "${TABLE}" version_line REGEX "^\\.ds version " LIMIT_COUNT 1)
string(REGEX REPLACE "^\\.ds version " "" VERSION "${version_line}")
if(VERSION STREQUAL "")
  message(FATAL_ERROR "${TABLE} names no version")
endif()
get_filename_component(source_dir "${SOURCE}" DIRECTORY)
# -s: soelim brings in the table before tbl sees it; -t tbl, -p pic; ms with the PDF extensions; A4.
set(groff_command "${GROFF}" -Tpdf -P-pa4 -dpaper=a4 -s -t -p -ms -mpdf -ww -I "${WORK}" -I "${source_dir}"
    "-dmodule=${MODULE}" "-dversion=${VERSION}")

# The editor's pictures (one-page PDFs with a PNG of the same name beside it): both builds' editors at their
# defaults ("editor-stereo", "editor-mono") and this build's editor with factory presets
# ("editor-<variant>-<name>", placed as "<name>"). groff places each by name from the work folder, at the
# size the PNG's header gives (width and height, big-endian, at bytes 16 and 20).
if(VARIANT STREQUAL "mono")
  set(other_variant "stereo")
else()
  set(other_variant "mono")
endif()
list(APPEND groff_command "-dvariant=${VARIANT}" "-dother-variant=${other_variant}")
if(DEFINED PICTURE_DIR AND IS_DIRECTORY "${PICTURE_DIR}")
  file(GLOB pictures "${PICTURE_DIR}/editor-*.pdf")
  foreach(picture IN LISTS pictures)
    get_filename_component(base "${picture}" NAME_WE)
    if(base STREQUAL "editor-stereo" OR base STREQUAL "editor-mono")
      set(name "${base}")
    elseif(base MATCHES "^editor-${VARIANT}-(.+)$")
      set(name "${CMAKE_MATCH_1}")
    else()
      continue()
    endif()
    string(REGEX REPLACE "\\.pdf$" ".png" picture_png "${picture}")
    file(READ "${picture_png}" header HEX LIMIT 24)
    if(NOT header MATCHES "^89504e470d0a1a0a")
      message(FATAL_ERROR "${picture_png} is not a PNG beside ${picture}")
    endif()
    string(SUBSTRING "${header}" 32 8 width_hex)
    string(SUBSTRING "${header}" 40 8 height_hex)
    math(EXPR picture_width "0x${width_hex}")
    math(EXPR picture_height "0x${height_hex}")
    if(picture_width LESS 1 OR picture_height LESS 1 OR picture_width GREATER 10000 OR picture_height GREATER 10000)
      message(FATAL_ERROR "${picture_png} gives no sensible size")
    endif()
    file(COPY_FILE "${picture}" "${WORK}/pic-${name}.pdf")
    list(APPEND groff_command "-dpic-${name}=pic-${name}.pdf" "-rpic-${name}-w=${picture_width}"
         "-rpic-${name}-h=${picture_height}")
  endforeach()
endif()

function(run_groff pass output_file)
  execute_process(COMMAND ${groff_command} -rpass=${pass} "${SOURCE}"
    WORKING_DIRECTORY "${WORK}"
    OUTPUT_FILE "${output_file}"
    ERROR_VARIABLE messages
    RESULT_VARIABLE result)
  # Everything groff says besides the page report is a fault of the source.
  string(REGEX REPLACE "toc\\|[^\n]*\n?" "" complaints "${messages}")
  if(NOT result EQUAL 0 OR NOT complaints STREQUAL "")
    message(FATAL_ERROR "groff (pass ${pass}) failed:\n${complaints}")
  endif()
  set(messages "${messages}" PARENT_SCOPE)
endfunction()

run_groff(1 "${WORK}/pass1.pdf")

# "toc|level|number|title|page" lines become contents entries.
set(contents "")
string(REPLACE "\n" ";" lines "${messages}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^toc\\|([12])\\|([^|]*)\\|([^|]*)\\|([0-9]+)$")
    continue()
  endif()
  set(level "${CMAKE_MATCH_1}")
  set(number "${CMAKE_MATCH_2}")
  set(title "${CMAKE_MATCH_3}")
  set(page "${CMAKE_MATCH_4}")
  if(level STREQUAL "1")
    string(APPEND contents ".sp 0.35\n.tl '\\f[HB]\\Z'${number}'\\h'2m'${title}\\fP''\\f[HB]${page}\\fP'\n")
  else()
    string(APPEND contents ".tl '\\h'2m'\\f[HR]\\Z'${number}'\\h'2.4m'${title}\\fP''\\f[HR]${page}\\fP'\n")
  endif()
endforeach()
if(contents STREQUAL "")
  message(FATAL_ERROR "the manual has no headings")
endif()
file(WRITE "${WORK}/toc.ms" ".\\\" Made by MakeManual.cmake from the first run's page report.\n${contents}")

run_groff(2 "${WORK}/manual.pdf")
file(SIZE "${WORK}/manual.pdf" size)
if(size LESS 1000)
  message(FATAL_ERROR "groff wrote no manual")
endif()
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
file(COPY_FILE "${WORK}/manual.pdf" "${OUTPUT}.tmp")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
