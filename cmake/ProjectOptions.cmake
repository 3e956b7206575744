# Warnings as errors for our own targets only; system headers stay quiet.
function(quvmap_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

if(QUVMAP_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QUVMAP_SANITIZE STREQUAL "thread")
  # GCC warns that TSan does not model the fences Boost.Asio uses; not ours to fix.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  add_link_options(-fsanitize=thread)
elseif(NOT QUVMAP_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUVMAP_SANITIZE must be empty, address or thread")
endif()
if(NOT QUVMAP_SANITIZE STREQUAL "")
  # Tests stretch their time limits in these slower builds (tests/support/test_time_scale.h).
  add_compile_definitions(QUVMAP_SANITIZED)
endif()

# A library of one subsystem: sources, public include root at the project root,
# warnings as errors.
function(quvmap_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  quvmap_target_warnings(${name})
endfunction()

# One test executable of a subsystem, registered with CTest test by test.
# LABELS adds ctest labels (e.g. faults); GUI makes a QApplication on the
# offscreen platform, the others a QCoreApplication.
function(quvmap_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    set(test_main quvmap_gui_test_main)
  else()
    set(test_main quvmap_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quvmap_test_support ${test_main}
                                        GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  quvmap_target_warnings(${name})
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# The test executable of one subsystem: every *_test.cpp beside the calling
# CMakeLists, so adding a test file needs no edit here.
function(quvmap_add_folder_tests name)
  cmake_parse_arguments(ARG "GUI" "" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(ARG_GUI)
    set(gui GUI)
  endif()
  quvmap_add_test(${name} ${gui} SOURCES ${sources} LIBS ${ARG_LIBS} LABELS ${ARG_LABELS})
endfunction()
