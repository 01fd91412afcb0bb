# Lints every QML file below QML_DIR against the built module (IMPORTS holds Quorvel/).
#   cmake -DQMLLINT=<qmllint> -DQML_DIR=<repo>/qml -DIMPORTS=<build>/imports -P qmllint_all.cmake
# Files are listed when the check runs, so new views are linted without a new configure.
# Qt 6.4's linter cannot see two things this module relies on, so those checks are off:
#  - "type": the C++ singletons of the lower layers (OverlayManager, ...) are registered as
#    foreign types whose properties it does not know, and it reports Qt.size() as QSizeF;
#  - "unqualified": a delegate with required properties may use the ids around it, which 6.4
#    reports unless the file says "pragma ComponentBehavior: Bound" (6.5 and later).
# Everything else (syntax, unknown components, imports, signals, required properties,
# aliases, deprecations) fails the check.
foreach(_v QMLLINT QML_DIR IMPORTS)
  if(NOT ${_v})
    message(FATAL_ERROR "${_v} is not set")
  endif()
endforeach()
if(NOT EXISTS ${IMPORTS}/Quorvel/qmldir)
  message(FATAL_ERROR "${IMPORTS}/Quorvel/qmldir is missing: build quorvel_app first")
endif()
file(GLOB_RECURSE _files RELATIVE ${QML_DIR} ${QML_DIR}/*.qml)
list(SORT _files)
execute_process(
  COMMAND ${QMLLINT} -I ${IMPORTS} --type disable --unqualified disable ${_files}
  WORKING_DIRECTORY ${QML_DIR}
  RESULT_VARIABLE _rc
  OUTPUT_VARIABLE _out
  ERROR_VARIABLE _out)
list(LENGTH _files _n)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "qmllint found problems in the QML views:\n${_out}")
endif()
message(STATUS "qmllint: ${_n} files clean")
