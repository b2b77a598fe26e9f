# The staging check: what tests stage in the platform layers lives in the
# layers' test libraries, which only tests, test tools and benchmarks link.
# kv_add_staging_check(PROGRAMS program... LIBRARIES test-library...): the
# CTest test programs_carry_no_staging over the built programs.
function(kv_add_staging_check)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(S "" "" "PROGRAMS;LIBRARIES" ${ARGN})
  set(programs)
  foreach(program IN LISTS S_PROGRAMS)
    list(APPEND programs $<TARGET_FILE:${program}>)
  endforeach()
  set(libraries)
  foreach(library IN LISTS S_LIBRARIES)
    list(APPEND libraries $<TARGET_FILE:${library}>)
  endforeach()
  add_test(NAME programs_carry_no_staging
           COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/check-staging.sh ${programs} -- ${libraries})
  set_tests_properties(programs_carry_no_staging PROPERTIES LABELS unit)
  kv_claim_core(programs_carry_no_staging)
  # A stripped program has nothing for nm to list: the check must refuse it
  # rather than find nothing staged in it.
  list(GET programs 0 first)
  add_test(NAME staging_check_refuses_stripped_programs
           COMMAND bash -c [[strip -o stripped-program "$1" && shift && out=$(bash "$@" 2>&1); rc=$?; echo "$out"
                             [ $rc -eq 2 ] && grep -q "no symbols to check" <<<"$out"]]
                   _ ${first} ${CMAKE_SOURCE_DIR}/cmake/check-staging.sh stripped-program -- ${libraries}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(staging_check_refuses_stripped_programs PROPERTIES LABELS unit)
  kv_claim_core(staging_check_refuses_stripped_programs)
endfunction()
