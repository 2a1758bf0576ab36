# The formula lexer and parser are generated from Formula.g with the antlr3 tool at build time, into the
# build tree, and compiled into tarsk_math against the ANTLR 3 C runtime.
#
# Run as a script (cmake -P), this file is the generation step itself: it calls the tool and keeps its
# output quiet unless the generation fails (the tool's C templates print harmless template warnings).

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(
    COMMAND "${ANTLR3_TOOL}" -lib "${GRAMMAR_DIR}" -fo "${OUTPUT_DIR}" "${GRAMMAR_DIR}/Formula.g"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "antlr3 failed on Formula.g (${result}):\n${output}")
  endif()
  string(REGEX REPLACE "warning\\(24\\):[^\n]*\n?" "" remaining "${output}")
  if(NOT remaining STREQUAL "")
    message("${remaining}")
  endif()
  return()
endif()

find_program(ANTLR3_TOOL antlr3 REQUIRED)
find_path(ANTLR3C_INCLUDE_DIR antlr3.h REQUIRED)
find_library(ANTLR3C_LIBRARY NAMES antlr3c REQUIRED)

set(formula_grammar_dir "${CMAKE_CURRENT_SOURCE_DIR}/formula")
set(formula_generated_dir "${CMAKE_CURRENT_BINARY_DIR}/formula_generated")
set(formula_generated_sources
  "${formula_generated_dir}/FormulaLexer.c"
  "${formula_generated_dir}/FormulaParser.c")
set(formula_generated_headers
  "${formula_generated_dir}/FormulaLexer.h"
  "${formula_generated_dir}/FormulaParser.h")

add_custom_command(
  OUTPUT ${formula_generated_sources} ${formula_generated_headers}
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${formula_generated_dir}"
  COMMAND "${CMAKE_COMMAND}"
    "-DANTLR3_TOOL=${ANTLR3_TOOL}"
    "-DGRAMMAR_DIR=${formula_grammar_dir}"
    "-DOUTPUT_DIR=${formula_generated_dir}"
    -P "${formula_grammar_dir}/Formula.cmake"
  DEPENDS
    "${formula_grammar_dir}/Formula.g"
    "${formula_grammar_dir}/FormulaVocabulary.tokens"
    "${formula_grammar_dir}/Formula.cmake"
  COMMENT "Generating the formula lexer and parser"
  VERBATIM)

# Generated code is not ours to keep warning-free.
set_source_files_properties(${formula_generated_sources} PROPERTIES GENERATED TRUE COMPILE_OPTIONS "-w")

target_sources(tarsk_math PRIVATE ${formula_generated_sources} ${formula_generated_headers})
target_include_directories(tarsk_math PRIVATE "${formula_generated_dir}")
target_include_directories(tarsk_math SYSTEM PRIVATE "${ANTLR3C_INCLUDE_DIR}")
target_link_libraries(tarsk_math PUBLIC "${ANTLR3C_LIBRARY}")
