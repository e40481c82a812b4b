# Shared settings of the project's targets.
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)

# Our own code builds without warnings; third-party headers come in as system headers.
function(qv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# In the ThreadSanitizer build every test program and the player name the committed
# suppressions themselves (see tsan_options.cpp).
function(qv_tsan_options target)
  if(QV_TSAN)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/tsan_options.cpp)
    target_compile_definitions(${target} PRIVATE QV_TSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tools/tsan.supp")
  endif()
endfunction()

# One GoogleTest program whose tests CTest lists one by one, each with a timeout and the label:
#   qv_add_gtest(name label [DISPLAY fixture] [LOCK resource] sources...)
# DISPLAY: its tests need the X server of that fixture (see tests/CMakeLists.txt); LOCK: they
# never run at the same time as other tests holding that resource.
function(qv_add_gtest name label)
  cmake_parse_arguments(ARG "" "DISPLAY;LOCK" "" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  qv_warnings(${name})
  qv_tsan_options(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  set(extra "")
  if(ARG_DISPLAY)
    list(APPEND extra FIXTURES_REQUIRED ${ARG_DISPLAY})
  endif()
  if(ARG_LOCK)
    list(APPEND extra RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${label} TIMEOUT 120 ${extra}
    ENVIRONMENT "QV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
