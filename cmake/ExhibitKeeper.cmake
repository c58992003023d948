# Shared build helpers: one function creates a subsystem library, one adds a test binary.

set(EK_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(EK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ek_add_module(<name> SOURCES ... [LIBS ...])
# Creates the static library ek_<name> with the alias ek::<name>. Includes carry their folder
# ("db/DataSet.h"), so the source root is the include root.
function(ek_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(ek_${name} STATIC ${ARG_SOURCES})
  add_library(ek::${name} ALIAS ek_${name})
  target_include_directories(ek_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(ek_${name} PUBLIC ${ARG_LIBS})
  target_compile_options(ek_${name} PRIVATE ${EK_WARNINGS})
endfunction()

# ek_add_test(<name> LABEL <label> SOURCES ... [LIBS ...])
# One GoogleTest binary sharing the project's test main; every test case becomes a ctest test
# carrying the subsystem label, the offscreen platform and a fixed locale.
function(ek_add_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ek_testsupport ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${EK_WARNINGS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS "${ARG_LABEL}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;EK_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}"
      TIMEOUT 300)
endfunction()
