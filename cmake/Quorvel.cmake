# Shared helpers for the project's targets.

# Compiles a library's sources in batches of QUORVEL_UNITY_BATCH files, each batch one
# translation unit: the Qt, QCoro and JSON headers every file includes are then parsed once a
# batch instead of once a file, which is most of the compile time of a small file. 0 compiles
# every file on its own.
set(QUORVEL_UNITY_BATCH 8 CACHE STRING "files per translation unit of the layer libraries (0: each file alone)")
function(quorvel_unity target)
  if(QUORVEL_UNITY_BATCH GREATER 0)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUORVEL_UNITY_BATCH})
    # A coroutine frame holding a type of a file's anonymous namespace is reported once the file
    # is part of a batch; the type is still used by that file only.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# A static library made of every .cpp/.h below DIR (new files are picked up on the next build).
function(quorvel_layer target dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  add_library(${target} STATIC ${_srcs})
  quorvel_unity(${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()

# One QtTest executable registered with CTest.
#   quorvel_add_test(NAME tst_x SOURCES a.cpp LIBS quorvel_core [LABELS x] [TIMEOUT s])
# TIMEOUT: about ten times the test's run time (default 20 s).
function(quorvel_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  # A test whose source is missing is a mistake, not a test to leave out.
  foreach(_s ${T_SOURCES})
    if(NOT IS_ABSOLUTE ${_s})
      set(_s ${CMAKE_CURRENT_SOURCE_DIR}/${_s})
    endif()
    if(NOT EXISTS ${_s})
      message(FATAL_ERROR "test ${T_NAME}: source ${_s} does not exist")
    endif()
  endforeach()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests/support)
  # QtTest bakes the build folder's absolute path into every test's main(); it only serves
  # QFINDTESTDATA, which no test uses. A fixed value keeps the object the same in every checkout,
  # so the compiler cache serves one clone's test objects to another.
  set_target_properties(${T_NAME} PROPERTIES QT_TESTCASE_BUILDDIR ".")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  # About ten times the test's run time on an idle machine, so that a hang fails fast; at
  # least 20 s, for a process start on a loaded machine.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 20)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;QUORVEL_DEVSERVICE=$<TARGET_FILE:devservice>;QUORVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUORVEL_BUILD_DIR=${PROJECT_BINARY_DIR}")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# add_subdirectory for every direct child of DIR that has a CMakeLists.txt,
# so each area keeps its own list of targets.
function(quorvel_add_children dir)
  file(GLOB _kids LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*)
  list(SORT _kids)
  foreach(_k ${_kids})
    if(IS_DIRECTORY ${_k} AND EXISTS ${_k}/CMakeLists.txt)
      add_subdirectory(${_k})
    endif()
  endforeach()
endfunction()
