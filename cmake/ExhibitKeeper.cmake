# Shared build helpers: one function creates a subsystem library, one adds a test binary, and a check
# at the end of the configure step keeps the core libraries free of widgets.
include_guard(GLOBAL)

set(EK_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(EK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ek_add_module(<name> [CORE] SOURCES ... [LIBS ...])
# Creates the static library ek_<name> with the alias ek::<name>. Includes carry their folder
# ("db/DataSet.h"), so the source root is the include root. A CORE library holds data, rules and
# statements that ekadmin, tests and benchmarks use without windows: it must never link QtWidgets,
# directly or through another library, and the configure step fails when it does.
function(ek_add_module name)
  cmake_parse_arguments(ARG "CORE" "" "SOURCES;LIBS" ${ARGN})
  add_library(ek_${name} STATIC ${ARG_SOURCES})
  add_library(ek::${name} ALIAS ek_${name})
  target_include_directories(ek_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(ek_${name} PUBLIC ${ARG_LIBS})
  target_compile_options(ek_${name} PRIVATE ${EK_WARNINGS})
  if(ARG_CORE)
    set_property(GLOBAL APPEND PROPERTY EK_CORE_TARGETS ek_${name})
  endif()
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

# The libraries that `item` (a target or a library name) links, aliases resolved: what it links for
# itself and what it passes on to whoever links it. A static library passes on its private libraries
# too, wrapped as $<LINK_ONLY:...>; markers of links made from another folder are no libraries.
function(_ek_linked_libraries item out)
  set(linked)
  if(TARGET ${item})
    get_target_property(imported ${item} IMPORTED)
    set(properties INTERFACE_LINK_LIBRARIES)
    if(NOT imported)
      list(APPEND properties LINK_LIBRARIES)
    endif()
    foreach(property IN LISTS properties)
      get_target_property(libraries ${item} ${property})
      if(NOT libraries)
        continue()
      endif()
      foreach(library IN LISTS libraries)
        if(library MATCHES "^\\$<LINK_ONLY:(.+)>$")
          set(library ${CMAKE_MATCH_1})
        endif()
        if(library MATCHES "^::@" OR library MATCHES "^\\$<")
          continue()
        endif()
        if(TARGET ${library})
          get_target_property(aliased ${library} ALIASED_TARGET)
          if(aliased)
            set(library ${aliased})
          endif()
        endif()
        list(APPEND linked ${library})
      endforeach()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES linked)
  set(${out} ${linked} PARENT_SCOPE)
endfunction()

# Sets `out` to the first chain of links from `target` to QtWidgets ("ek_a -> ek_b -> Qt6::Widgets"),
# or to nothing when there is none. Breadth first, so the chain named is a shortest one.
function(_ek_widgets_path target out)
  set(queue ${target})
  set(seen ${target})
  string(MAKE_C_IDENTIFIER "${target}" key)
  set(path_${key} ${target})
  list(LENGTH queue waiting)
  while(waiting GREATER 0)
    list(POP_FRONT queue item)
    string(MAKE_C_IDENTIFIER "${item}" key)
    set(path ${path_${key}})
    _ek_linked_libraries(${item} libraries)
    foreach(library IN LISTS libraries)
      if(library IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${library})
      set(library_path ${path} ${library})
      if(library MATCHES "^Qt[0-9]*::Widgets$" OR library MATCHES "(^|/)(lib)?Qt[0-9]*Widgets(\\.|$)")
        list(JOIN library_path " -> " text)
        set(${out} "${text}" PARENT_SCOPE)
        return()
      endif()
      string(MAKE_C_IDENTIFIER "${library}" key)
      set(path_${key} ${library_path})
      list(APPEND queue ${library})
    endforeach()
    list(LENGTH queue waiting)
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# Fails the configure step for every core library that reaches QtWidgets, naming the chain of links.
function(_ek_check_core_targets)
  get_property(cores GLOBAL PROPERTY EK_CORE_TARGETS)
  set(failures)
  foreach(core IN LISTS cores)
    _ek_widgets_path(${core} path)
    if(path)
      # Indented, so that the chain stays on one line of the message.
      list(APPEND failures "  ${core} links QtWidgets: ${path}")
    endif()
  endforeach()
  if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "A core library keeps to Qt Core, Sql and Gui; its windows belong in the "
                        "subsystem's _ui library. These core libraries link QtWidgets:\n${text}")
  endif()
endfunction()

# Runs once every folder of the project has declared its targets.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _ek_check_core_targets)
