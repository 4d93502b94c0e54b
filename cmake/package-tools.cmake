# Read by cpack before it builds a package: the Debian package's Depends come
# from dpkg-shlibdeps, which needs file to find the program's libraries.
# Without either, cpack would build a package that depends on nothing.
if(CPACK_GENERATOR STREQUAL "DEB")
  # On the PATH, where cpack's own search for them runs them from.
  find_program(QUORVALIST_SHLIBDEPS dpkg-shlibdeps NO_CMAKE_SYSTEM_PATH)
  find_program(QUORVALIST_FILE file NO_CMAKE_SYSTEM_PATH)
  if(NOT QUORVALIST_SHLIBDEPS OR NOT QUORVALIST_FILE)
    message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps (package dpkg-dev) and file "
                        "(package file) to find its dependencies: apt-get install dpkg-dev file")
  endif()
endif()
