# Compiles every .java file of the folders in SOURCES_DIRS ("|"-separated) into CLASSES_DIR with
# javac --release 17 -Xlint:all -Werror, then packs them into JAR_FILE. CLASS_PATH, when given, is
# the class path of the compilation.
string(REPLACE "|" ";" dirs "${SOURCES_DIRS}")
set(sources "")
foreach(dir ${dirs})
  file(GLOB found ${dir}/*.java)
  list(APPEND sources ${found})
endforeach()
list(SORT sources)
set(class_path "")
if(CLASS_PATH)
  string(REPLACE "|" ":" joined "${CLASS_PATH}")
  set(class_path -classpath "${joined}")
endif()
execute_process(COMMAND ${JAVAC} --release 17 -Xlint:all -Werror -encoding UTF-8 ${class_path} -d ${CLASSES_DIR} ${sources}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "javac failed")
endif()
execute_process(COMMAND ${JAR} --create --file ${JAR_FILE} -C ${CLASSES_DIR} . RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "jar failed")
endif()
