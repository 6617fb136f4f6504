# The optional parts of the build. The corvane program and the libraries it links need only the
# packages of `tools/setup program`; the tests, the benchmarks, the graphical program, the language
# bindings and the MPI cluster plug-in need more. Each of them has a switch CORVANE_BUILD_<PART>:
#   AUTO (the default)  the part is built where its packages are found; otherwise it is left out,
#                       with one line that says so and names the Debian packages that bring it
#   ON                  the part is asked for: configuring stops when its packages are missing
#                       (tools/build and the test command ask for every part)
#   OFF                 the part is left out
# Once a part is decided, its switch reads ON or OFF for the rest of the configuration (a variable
# over the cache entry, which keeps what was asked for), so that if(CORVANE_BUILD_<PART>) tells
# whether the part is built.

# corvane_part_switch(<switch> <text>)
# Declares the switch of an optional part; AUTO unless the cache holds a value already.
function(corvane_part_switch switch text)
  set(${switch} AUTO CACHE STRING "${text}: AUTO (where its packages are found), ON (required) or OFF")
  set_property(CACHE ${switch} PROPERTY STRINGS AUTO ON OFF)
endfunction()

# corvane_part_request(<variable> <switch>)
# Sets <variable> to what the switch asks for: AUTO, ON or OFF (any of CMake's words for true or false).
function(corvane_part_request variable switch)
  string(TOUPPER "$CACHE{${switch}}" request)
  if(request STREQUAL "AUTO")
    set(${variable} AUTO PARENT_SCOPE)
  elseif(request)
    set(${variable} ON PARENT_SCOPE)
  else()
    set(${variable} OFF PARENT_SCOPE)
  endif()
endfunction()

# corvane_missing(<list> <text> <condition>...)
# Appends <text>, the name of something a part needs, to <list> unless the condition holds.
function(corvane_missing list text)
  if(NOT (${ARGN}))
    set(items ${${list}})
    list(APPEND items "${text}")
    set(${list} "${items}" PARENT_SCOPE)
  endif()
endfunction()

# corvane_leave_out(<switch> <what> <missing> <package>...)
# Leaves <what> (a part, or a piece of one) out for want of what the list <missing> names, which
# the Debian packages given bring: configuring stops when the switch asks for it, and otherwise
# one line says what was left out.
function(corvane_leave_out switch what missing)
  set(items ${missing})
  list(LENGTH items count)
  if(count GREATER 1)
    list(POP_BACK items last)
    list(JOIN items ", " why)
    string(APPEND why " and ${last} were not found")
  else()
    set(why "${items} was not found")
  endif()
  list(JOIN ARGN " " packages)
  corvane_part_request(request ${switch})
  if(request STREQUAL "ON")
    message(FATAL_ERROR "Asked for ${what} (${switch}=ON), but ${why}. On Debian, install ${packages} "
      "(tools/setup installs them), or configure with -D${switch}=OFF to leave it out.")
  endif()
  message(NOTICE "Left out: ${what}, as ${why} (on Debian: apt-get install ${packages})")
endfunction()

# corvane_decide_part(<variable> <switch> <what> <missing> <package>...)
# Decides whether a part is built and sets <variable> (mostly the switch itself) to ON or OFF: OFF
# when the switch is OFF, and otherwise ON when the list <missing> of what the part needs and was
# not found is empty (see corvane_leave_out).
function(corvane_decide_part variable switch what missing)
  corvane_part_request(request ${switch})
  if(request STREQUAL "OFF")
    message(STATUS "Left out: ${what} (${switch}=OFF)")
    set(${variable} OFF PARENT_SCOPE)
  elseif(NOT missing STREQUAL "")
    corvane_leave_out(${switch} "${what}" "${missing}" ${ARGN})
    set(${variable} OFF PARENT_SCOPE)
  else()
    set(${variable} ON PARENT_SCOPE)
  endif()
endfunction()
