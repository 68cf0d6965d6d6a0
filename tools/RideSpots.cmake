# Rides the levels the house spots replay with the autopilot and keeps each
# ride's ghost as spots/<vehicle>@<level>.ghost: every vehicle the player
# buys on the first level, and the first level of every world with the free
# vehicle. Run as: cmake -DGAME=<cragway> -DOUT=<dir> -DWORK=<dir> -P RideSpots.cmake
#
# The game runs headless and offline on a profile of its own (WORK), so the
# rides do not depend on the machine's profile or network; a ride that stores
# no ghost (the vehicle fell at once) is reported and left out.
cmake_minimum_required(VERSION 3.20)
foreach(var GAME OUT WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RideSpots.cmake: -D${var}= is required")
  endif()
endforeach()

set(rides
  crystal@forest01 dirtbike@forest01 hauler@forest01 hovercraft@forest01 prototype@forest01 sprinter@forest01
  rover@forest01 rover@canyon01 rover@glacier01)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${OUT})
file(GLOB old ${OUT}/*.ghost)
if(old)
  file(REMOVE ${old})
endif()
set(kept 0)
foreach(ride ${rides})
  string(REPLACE "@" ";" parts ${ride})
  list(GET parts 0 vehicle)
  list(GET parts 1 level)
  set(dir ${WORK}/${ride})
  file(MAKE_DIRECTORY ${dir}/data ${dir}/cache)
  execute_process(
    COMMAND ${GAME} --headless --offline --autopilot --exit-after-ride --level ${level} --vehicle ${vehicle}
            --data-dir ${dir}/data --cache-dir ${dir}/cache
    RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE log TIMEOUT 120)
  set(ghost ${dir}/cache/ghosts/${level}.ghost)
  if(EXISTS ${ghost})
    file(COPY_FILE ${ghost} ${OUT}/${ride}.ghost)
    math(EXPR kept "${kept} + 1")
  else()
    message(WARNING "House spot ride ${ride}: no ghost (exit ${status}): ${report}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(kept EQUAL 0)
  message(FATAL_ERROR "No house spot ride could be recorded")
endif()
file(TOUCH ${OUT}/.stamp)
