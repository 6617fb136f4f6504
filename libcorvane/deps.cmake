# Engine dependencies beyond Boost and threads.

# LLVM generates node-packing code at run time. Only its headers and definitions
# are taken: llvm-config's flags would turn off exceptions and force C++17.
find_package(LLVM REQUIRED CONFIG PATHS /usr/lib/llvm-19/lib/cmake/llvm NO_DEFAULT_PATH)
if(NOT LLVM_VERSION_MAJOR EQUAL 19)
  message(FATAL_ERROR "LLVM 19 is required, found ${LLVM_PACKAGE_VERSION}")
endif()
target_include_directories(corvane SYSTEM PRIVATE ${LLVM_INCLUDE_DIRS})
separate_arguments(CORVANE_LLVM_DEFINITIONS NATIVE_COMMAND ${LLVM_DEFINITIONS})
target_compile_definitions(corvane PRIVATE ${CORVANE_LLVM_DEFINITIONS})
target_link_libraries(corvane PRIVATE LLVM)
# The installed library keeps LLVM's folder in its search path, after its own.
set_target_properties(corvane PROPERTIES INSTALL_RPATH_USE_LINK_PATH ON)

find_package(PkgConfig REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
find_package(ZLIB REQUIRED)
target_link_libraries(corvane PRIVATE PkgConfig::LZ4 ZLIB::ZLIB)
# xxHash is compiled into its callers from runtime/hash.h: the engine's users
# need its headers, not its library.
target_include_directories(corvane SYSTEM PUBLIC ${XXHASH_INCLUDE_DIRS})
