# The one JDK of the tree, for the two JNI libraries and every Java test:
#   VE_JAVAC             javac as all our Java is compiled (warnings are errors)
#   Java_JAVA_EXECUTABLE the virtual machine the tests run
#   VE_JNI_INCLUDE_DIRS  jni.h and its platform part, from the same JDK as javac
# The libraries take only the headers: a JVM loads them, none is linked in.
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
set(VE_JAVAC ${Java_JAVAC_EXECUTABLE} -Xlint:all -Werror)

get_filename_component(ve_javac_path ${Java_JAVAC_EXECUTABLE} REALPATH)
get_filename_component(ve_jdk_bin ${ve_javac_path} DIRECTORY)
get_filename_component(ve_jdk_home ${ve_jdk_bin} DIRECTORY)
find_path(VE_JNI_INCLUDE_DIR jni.h PATHS ${ve_jdk_home}/include NO_DEFAULT_PATH REQUIRED)
set(VE_JNI_INCLUDE_DIRS ${VE_JNI_INCLUDE_DIR} ${VE_JNI_INCLUDE_DIR}/linux)
