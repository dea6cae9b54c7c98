# Shared build settings for every component.
set(TAVORIN_WARNINGS -Wall -Wextra -Wpedantic)

# GCC leaves float-cast-overflow (a double out of range of the integer it is converted
# to) out of "undefined"; clang's fuzz build has it there already.
if(TAVORIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# The fuzz build instruments everything for coverage but links libFuzzer only into the fuzz targets.
if(TAVORIN_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# tavorin_component(NAME SOURCES... DEPS ... PRIVATE_DEPS ...)
# A static library `tavorin_<NAME>` with public headers under <dir>/include.
function(tavorin_component name)
  cmake_parse_arguments(C "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(tavorin_${name} STATIC ${C_SOURCES})
  target_include_directories(tavorin_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                             PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_options(tavorin_${name} PRIVATE ${TAVORIN_WARNINGS})
  # Diagnostic origins are written relative to the repository root.
  target_compile_options(tavorin_${name} PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
  target_link_libraries(tavorin_${name} PUBLIC ${C_DEPS} PRIVATE ${C_PRIVATE_DEPS})
endfunction()

# tavorin_test_library(NAME SOURCES... INCLUDE dirs... DEPS ... PRIVATE_DEPS ...): support code
# that several test binaries (or benchmarks) share, compiled once into a static library;
# INCLUDE goes on its users' include path.
function(tavorin_test_library name)
  cmake_parse_arguments(L "" "" "SOURCES;INCLUDE;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${L_INCLUDE})
  target_compile_options(${name} PRIVATE ${TAVORIN_WARNINGS} -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
  target_compile_definitions(${name} PRIVATE TAVORIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
endfunction()

# tavorin_test(NAME SOURCES... DEPS ... [LABELS ...] [TIMEOUT SECONDS]): one GoogleTest
# binary registered with CTest, labelled `unit` and stopped after 60 seconds unless told
# otherwise (the labels are listed in the README).
function(tavorin_test name)
  if(NOT TAVORIN_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${TAVORIN_WARNINGS})
  target_compile_definitions(${name} PRIVATE TAVORIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()
