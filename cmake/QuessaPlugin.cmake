# quessa_add_plugin(<target> SOURCES <files>... CONST <file>
#                   [IMAGES <name>=<file>...] [OUTPUT_DIRECTORY <dir>])
#
# A plug-in package: a module named <target>.ZTRep that links libquessa and
# carries its "Const" text and images ("Image16", "Image16_d", "Image32",
# "Image32_d") embedded as data. The package's code says QUESSA_PACKAGE(...).
# CONST may be left out only to build a package without a description.
set(QUESSA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QuessaEmbed.cmake)

function(quessa_add_plugin target)
  cmake_parse_arguments(ARG "" "CONST;OUTPUT_DIRECTORY" "SOURCES;IMAGES" ${ARGN})
  set(resources)
  set(inputs)
  if(ARG_CONST)
    get_filename_component(const_path ${ARG_CONST} ABSOLUTE)
    list(APPEND resources "Const=${const_path}")
    list(APPEND inputs ${const_path})
  endif()
  foreach(image IN LISTS ARG_IMAGES)
    string(REPLACE "=" ";" parts ${image})
    list(GET parts 0 name)
    list(GET parts 1 file)
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND resources "${name}=${file}")
    list(APPEND inputs ${file})
  endforeach()

  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  string(REPLACE ";" "|" resource_arg "${resources}")
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${generated} "-DRESOURCES=${resource_arg}" -P ${QUESSA_EMBED_SCRIPT}
    DEPENDS ${inputs} ${QUESSA_EMBED_SCRIPT}
    COMMENT "Embedding the resources of ${target}"
    VERBATIM)

  add_library(${target} MODULE ${ARG_SOURCES} ${generated})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".ZTRep" AUTOMOC ON)
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  else()
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/Reps)
  endif()
  target_link_libraries(${target} PRIVATE quessa harkel_options)
  # GCC marks template statics and the statics of inline functions (a type's
  # metatype, for one) as "unique" symbols, and the dynamic linker never
  # unmaps a library that defines one: an unloaded package would stay, and
  # loading its file again after an update would give the old code back.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
endfunction()
