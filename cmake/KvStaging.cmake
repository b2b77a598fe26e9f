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
endfunction()
