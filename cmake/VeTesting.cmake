# ve_test_timeout(<variable> <seconds>)
# A CTest time-out of <seconds>, stretched by VE_TEST_TIME_SCALE (as it is when
# CMake runs) as testing/support/testdeadline.h stretches the tests' own
# deadlines, so that CTest never ends a test before they do.
function(ve_test_timeout variable seconds)
  set(timeout ${seconds})
  if("$ENV{VE_TEST_TIME_SCALE}" MATCHES "^([0-9]+)(\\.([0-9]*))?$")
    # The scale in thousandths, without leading zeros that could read as octal.
    set(whole "${CMAKE_MATCH_1}")
    string(SUBSTRING "${CMAKE_MATCH_3}000" 0 3 thousandths)
    string(REGEX REPLACE "^0+([0-9])" "\\1" whole "${whole}")
    string(REGEX REPLACE "^0+([0-9])" "\\1" thousandths "${thousandths}")
    math(EXPR milli "${whole} * 1000 + ${thousandths}")
    if(milli GREATER 0)
      math(EXPR timeout "(${seconds} * ${milli} + 999) / 1000")
    endif()
  endif()
  set(${variable} ${timeout} PARENT_SCOPE)
endfunction()

# ve_tests_<label>: every GoogleTest executable labelled <label>; ve_fuzzers:
# every fuzz target. A build made for those tests alone builds only these.
add_custom_target(ve_fuzzers)

# ve_add_gtest(<name> SOURCES <files...> LIBRARIES <targets...> [LABELS <labels...>])
# One GoogleTest executable whose cases CTest runs one by one, in parallel.
# Label threading tests "threads": the TSan build runs only those.
# Qt-based tests link ve_test_support (isolated home, offscreen Qt, its own main);
# native tests bring their own main or link GTest::gtest_main.
function(ve_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  if(VE_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  set(labels ${ARG_LABELS})
  foreach(label IN LISTS labels)
    if(NOT TARGET ve_tests_${label})
      add_custom_target(ve_tests_${label})
    endif()
    add_dependencies(ve_tests_${label} ${name})
  endforeach()
  # Cases are named; a parameter's printed bytes (addresses among them) would
  # make the names change from run to run.
  ve_test_timeout(discovery_timeout 60)
  ve_test_timeout(timeout 300)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${discovery_timeout} NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT ${timeout} LABELS "${labels}")
endfunction()

# ve_add_fuzzer(<name> SOURCES <files...> LIBRARIES <targets...> [SEEDS <files...>] [DICT <file>] [RUNS <n>])
# A libFuzzer target, built only in the fuzz build, where CTest runs it for a
# fixed number of inputs (label "fuzz"), starting from the seed inputs, with
# the dictionary's tokens among its mutations.
# Longer runs belong to bench/.
function(ve_add_fuzzer name)
  cmake_parse_arguments(ARG "" "RUNS;DICT" "SOURCES;LIBRARIES;SEEDS" ${ARGN})
  if(NOT VE_FUZZ)
    return()
  endif()
  if(NOT ARG_RUNS)
    set(ARG_RUNS 100000)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  add_dependencies(ve_fuzzers ${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(seed_option "")
  if(ARG_SEEDS)
    list(TRANSFORM ARG_SEEDS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    list(JOIN ARG_SEEDS "," seeds)
    set(seed_option -seed_inputs=${seeds})
  endif()
  set(dict_option "")
  if(ARG_DICT)
    set(dict_option -dict=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DICT})
  endif()
  add_test(NAME ${name} COMMAND ${name} -runs=${ARG_RUNS} -max_total_time=120 ${seed_option} ${dict_option})
  ve_test_timeout(timeout 300)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout})
endfunction()
