# Batched compiling (CORVANE_UNITY_BUILD): each target's C++ sources are compiled in batches of
# UNITY_BUILD_BATCH_SIZE (CMAKE_UNITY_BUILD_BATCH_SIZE; 0 puts all of them in one), in the order the
# target lists them, as CMake's own unity build does, and with the same switches: a target with
# UNITY_BUILD off and a source with SKIP_UNITY_BUILD_INCLUSION are compiled file by file.
#
# CMake's own batch files include each source by its absolute path, so that a clone of the tree at
# another path compiles different text and the compiler cache serves it nothing. These batch files
# include each source by its path relative to the batch file, which is the same in every clone whose
# build folder lies at the same place in the tree (the test script's build-tests, build-asan,
# build-tsan); with CCACHE_BASEDIR at the tree (tools/build, tools/run-tests), the compile commands
# are the same too.
#
# A batched source is kept in its target as a header (HEADER_FILE_ONLY), so that Qt's code
# generators still read it. A source that several targets of one folder list is batched only if
# every one of them is.

# The targets defined in `directory` and the folders below it, into `variable`.
function(corvane_targets_below directory variable)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    corvane_targets_below(${child} below)
    list(APPEND targets ${below})
  endforeach()
  set(${variable} ${targets} PARENT_SCOPE)
endfunction()

# The absolute paths of the C++ sources of `target` that may share a batch, into `variable`.
function(corvane_batchable_sources target variable)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(batchable "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    if(NOT EXISTS ${path})
      continue()
    endif()
    set(excluded FALSE)
    foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY GENERATED COMPILE_DEFINITIONS
                     COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(excluded TRUE)
      endif()
    endforeach()
    if(NOT excluded)
      list(APPEND batchable ${path})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES batchable)
  set(${variable} ${batchable} PARENT_SCOPE)
endfunction()

# Writes `file` with `content` unless it holds that already (its time then stays as it was).
function(corvane_write_if_changed file content)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${file} "${content}")
endfunction()

# Batches the sources of every target of the tree that asks for it; called once, after every target
# is defined.
function(corvane_batch_sources)
  corvane_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(compilable EXECUTABLE SHARED_LIBRARY STATIC_LIBRARY MODULE_LIBRARY OBJECT_LIBRARY)
  # The sources of the targets compiled file by file, which no other target of their folder may batch.
  set(unbatched "")
  set(batched_targets "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type IN_LIST compilable)
      continue()
    endif()
    # Every target's sources are read before any is marked a header.
    corvane_batchable_sources(${target} sources_of_${target})
    get_target_property(unity ${target} UNITY_BUILD)
    if(unity)
      list(APPEND batched_targets ${target})
    else()
      get_target_property(source_dir ${target} SOURCE_DIR)
      set(sources ${sources_of_${target}})
      list(TRANSFORM sources PREPEND "${source_dir}|")
      list(APPEND unbatched ${sources})
    endif()
  endforeach()
  foreach(target IN LISTS batched_targets)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
    if(NOT size GREATER 0)
      set(size 0)
    endif()
    set(batch_sources "")
    foreach(path IN LISTS sources_of_${target})
      if(NOT "${source_dir}|${path}" IN_LIST unbatched)
        list(APPEND batch_sources ${path})
      endif()
    endforeach()
    # CMake's own unity build would batch what is left (generated files) by absolute path.
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    list(LENGTH batch_sources count)
    if(count EQUAL 0)
      continue()
    endif()
    set(folder ${binary_dir}/${target}_batches)
    set(batch_files "")
    set(index 0)
    set(in_batch 0)
    set(content "")
    foreach(path IN LISTS batch_sources)
      file(RELATIVE_PATH relative ${folder} ${path})
      string(APPEND content "#include \"${relative}\"\n")
      math(EXPR in_batch "${in_batch} + 1")
      if(size GREATER 0 AND in_batch EQUAL size)
        corvane_write_if_changed(${folder}/batch_${index}.cpp "${content}")
        list(APPEND batch_files ${folder}/batch_${index}.cpp)
        math(EXPR index "${index} + 1")
        set(in_batch 0)
        set(content "")
      endif()
    endforeach()
    if(in_batch GREATER 0)
      corvane_write_if_changed(${folder}/batch_${index}.cpp "${content}")
      list(APPEND batch_files ${folder}/batch_${index}.cpp)
    endif()
    set_source_files_properties(${batch_sources} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batch_files})
  endforeach()
endfunction()
