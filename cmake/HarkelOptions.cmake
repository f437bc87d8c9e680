# Compiler warnings and sanitizers shared by every target of the project.

add_library(harkel_options INTERFACE)
target_compile_options(harkel_options INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(harkel_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

if(HARKEL_SANITIZE)
  set(_harkel_san -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                  -fno-sanitize-recover=undefined,float-cast-overflow)
  target_compile_options(harkel_options INTERFACE ${_harkel_san})
  target_link_options(harkel_options INTERFACE ${_harkel_san})
endif()

if(HARKEL_FUZZ)
  # Coverage for libFuzzer in every library; the fuzz programs add the driver.
  target_compile_options(harkel_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# harkel_library(NAME <target> OUTPUT <name> SOURCES ...)
# A shared library of the project with the common options.
function(harkel_shared_library target)
  cmake_parse_arguments(ARG "" "OUTPUT" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES} ${HARKEL_FILE_VERSION_SOURCE})
  if(ARG_OUTPUT)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT})
  endif()
  target_link_libraries(${target} PRIVATE harkel_options)
endfunction()

# The build's version as four numbers, compiled into the program and every
# shared library of the project as a marked text, so that the update check
# can read a file's version (GetFileVersionString).
if(PROJECT_VERSION_TWEAK STREQUAL "")
  set(HARKEL_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
else()
  set(HARKEL_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
endif()
set(HARKEL_FILE_VERSION_SOURCE ${CMAKE_BINARY_DIR}/generated/FileVersion.cpp)
configure_file(${CMAKE_CURRENT_LIST_DIR}/FileVersion.cpp.in ${HARKEL_FILE_VERSION_SOURCE} @ONLY)
