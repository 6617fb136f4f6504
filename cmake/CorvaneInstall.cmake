# Installation: `cmake --install BUILD --prefix P` puts liborvel and every library of the project it
# loads into P/lib, the Python module into the interpreter's package folder under P (the folder a
# virtual environment at P uses) and the Java library and jar into P/lib and P/share/java. Nothing
# else is installed: no program, test, benchmark, header or static archive.
#
# Two components, each complete on its own: `python` and `java` (--component python installs the
# libraries and the module, nothing of Java). The libraries belong to both.
#
# Run-time search paths: every installed library finds the others through `$ORIGIN` (its own
# folder); libcorvane keeps LLVM's folder after it (libcorvane/deps.cmake). No path of the build
# tree is in an installed file, so an installation can be moved or copied to another prefix as a
# whole. The build tree has the installation's layout for these files (the libraries in BUILD/lib)
# and they are built with the installed search paths: a search path that CMake rewrites on
# install would carry, in the build tree, the empty entry CMake pads it with, which the dynamic
# loader reads as the current folder.
include(GNUInstallDirs)

set(CORVANE_INSTALL_COMPONENTS python java)

# corvane_install_libraries(<target>...)
# Installs the shared libraries into the library folder as part of every component. A full install
# takes them from the first component's rule only, so that each file is installed and listed once.
function(corvane_install_libraries)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR}
      BUILD_WITH_INSTALL_RPATH ON
      INSTALL_RPATH "\$ORIGIN")
  endforeach()
  set(only_with_component "")
  foreach(component ${CORVANE_INSTALL_COMPONENTS})
    install(TARGETS ${ARGN} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component} ${only_with_component})
    set(only_with_component EXCLUDE_FROM_ALL)
  endforeach()
endfunction()
