# Unity build: the sources of a library that asks for it (vesk_add_library's
# UNITY keyword) or of a test suite compile in batches of
# VESK_UNITY_BATCH_SIZE, one compiler run per batch, so that the headers and
# the templates the sources share are compiled once per batch. Each batch is
# a file of the build folder that includes its sources by paths relative to
# itself: checkouts in other folders still share the compiler cache, and the
# assertion texts name the sources as before. A source stays apart with the
# SKIP_UNITY_BUILD_INCLUSION property, set in the folder that adds the target
# (a source whose macros must come before its first include, or whose names
# clash with another's); so do sources with their own compile options, and,
# in a target with AUTOMOC, sources that declare a QObject.
# Configure with -DVESK_UNITY_BUILD=OFF to compile every source alone.
option(VESK_UNITY_BUILD "Compile the libraries in batches of sources" ON)
set(VESK_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of the unity build")
# The test suites of VESK_UNITY_TEST_SUITES (tests/CMakeLists.txt) compile in
# batches too; VESK_UNITY_TESTS=ON batches every suite (a trial: the helpers
# of the other suites still share names across files).
option(VESK_UNITY_TESTS "Compile every test suite in batches" OFF)
# A test batch parses gtest, Qt and the headers of the library under test
# for the tests in it, at -O1 (VESK_TEST_OPTIMIZATION): up to half of its
# compile time, so the suites take larger batches than the libraries (32
# cost a tenth less than 16). A suite may set its own size in
# VESK_UNITY_TEST_BATCH_SIZE_<Library>.
set(VESK_UNITY_TEST_BATCH_SIZE 32 CACHE STRING "Sources per batch of a test suite's unity build")

# vesk_unity_build(TARGET ROOT): batches the target's sources under ROOT once
# the folder that adds the target has been read.
# With CHAIN, a batch may go on from the sources without using-directives to
# sources whose directives include those before them (see below). SIZE: the
# sources per batch (VESK_UNITY_BATCH_SIZE unless given).
function(vesk_unity_build target root)
  cmake_parse_arguments(ARG "CHAIN" "SIZE" "" ${ARGN})
  if(NOT ARG_SIZE)
    set(ARG_SIZE ${VESK_UNITY_BATCH_SIZE})
  endif()
  if(VESK_UNITY_BUILD AND ARG_SIZE GREATER 1)
    # A deferred call reads its variables when it runs: pass the values.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _vesk_unity_batches [[${target}]] [[${root}]] [[${ARG_CHAIN}]] [[${ARG_SIZE}]])")
  endif()
endfunction()

function(_vesk_unity_batches target root chain batch_size)
  get_target_property(automoc ${target} AUTOMOC)
  get_target_property(sources ${target} SOURCES)
  # A source that another target of the folder compiles too stays apart: the
  # batch marks its sources header-only, for every target of the folder.
  set(shared "")
  get_directory_property(others BUILDSYSTEM_TARGETS)
  foreach(other ${others})
    if(other STREQUAL target)
      continue()
    endif()
    get_target_property(other_sources ${other} SOURCES)
    get_target_property(other_dir ${other} SOURCE_DIR)
    if(NOT other_sources)
      continue()
    endif()
    foreach(source ${other_sources})
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${other_dir}")
      list(APPEND shared "${path}")
    endforeach()
  endforeach()
  set(batchable "")
  foreach(source ${sources})
    get_filename_component(path "${source}" ABSOLUTE)
    if(NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    string(FIND "${path}" "${root}/" at)
    if(NOT at EQUAL 0)
      continue()
    endif()
    set(apart FALSE)
    if(path IN_LIST shared)
      set(apart TRUE)
    endif()
    foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value "${path}" ${property})
      if(value)
        set(apart TRUE)
      endif()
    endforeach()
    # Under AUTOMOC a source that declares a QObject, or includes the moc
    # output of its header (moc_<name>.cpp), includes generated code that
    # must follow that source alone.
    if(NOT apart AND automoc)
      file(STRINGS "${path}" qobject REGEX "Q_OBJECT|Q_GADGET|^[ \t]*#[ \t]*include[ \t]+[\"<]([^\">]*\\.moc|moc_[^\">]*\\.cpp)[\">]")
      if(qobject)
        set(apart TRUE)
      endif()
    endif()
    if(NOT apart)
      list(APPEND batchable "${path}")
    endif()
  endforeach()
  list(LENGTH batchable count)
  if(count LESS 2)
    return()
  endif()
  list(SORT batchable)
  # The sources of the library's ThreadSanitizer copy (vesk_add_library's
  # TSAN_ROOTS) fill batches of their own, which the copy compiles; the
  # other batches it leaves to the library itself.
  get_target_property(tsan_sources ${target} VESK_TSAN_SOURCES)
  set(index 0)
  if(tsan_sources)
    set(instrumented "")
    set(plain "")
    foreach(path ${batchable})
      if(path IN_LIST tsan_sources)
        list(APPEND instrumented "${path}")
      else()
        list(APPEND plain "${path}")
      endif()
    endforeach()
    _vesk_unity_partition(${target} "${chain}" ${batch_size} "${instrumented}")
    set_property(TARGET ${target} PROPERTY VESK_TSAN_BATCHES ${written})
    _vesk_unity_partition(${target} "${chain}" ${batch_size} "${plain}")
  else()
    _vesk_unity_partition(${target} "${chain}" ${batch_size} "${batchable}")
  endif()
  set_source_files_properties(${batchable} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# Writes the batches of the sources BATCHABLE from
# <target>_<index>.cpp on; sets index to the next free one and written to the
# files, in the caller.
function(_vesk_unity_partition target chain batch_size batchable)
  set(written "")
  if(NOT batchable)
    set(written "" PARENT_SCOPE)
    return()
  endif()
  # A using-directive at file scope reaches the sources after it in a batch:
  # sources share a batch only with sources that declare the same directives
  # (or none), so no source sees a namespace it does not open itself.
  set(groups "")
  foreach(path ${batchable})
    file(STRINGS "${path}" directives REGEX "^[ \t]*using namespace ")
    set(key "")
    set(names "")
    if(directives)
      foreach(directive ${directives})
        string(REGEX REPLACE "[ \t;\\]+" " " directive "${directive}")
        string(STRIP "${directive}" directive)
        list(APPEND names "${directive}")
      endforeach()
      list(REMOVE_DUPLICATES names)
      list(SORT names)
      string(MD5 key "${names}")
    endif()
    set(group "_group_${key}")
    if(NOT DEFINED ${group})
      # The number of directives, three digits, so that the groups sort by it.
      list(LENGTH names count)
      string(LENGTH "${count}" digits)
      string(SUBSTRING "000${count}" ${digits} 3 rank)
      list(APPEND groups "${rank}${group}")
      set(${group} "")
      set(${group}_names "${names}")
    endif()
    list(APPEND ${group} "${path}")
  endforeach()
  # CHAIN: a directive reaches only the sources after it, so a source may
  # follow sources whose directives are all its own. The groups go in the
  # order of their number of directives, except that a batch with room goes on
  # into a group that declares every directive of the batch so far.
  if(chain)
    list(SORT groups)
  endif()
  set(ordered "")
  foreach(group ${groups})
    string(SUBSTRING "${group}" 3 -1 group)
    list(APPEND ordered ${group})
  endforeach()
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/unity")
  set(size 0)
  set(content "")
  set(seen "")
  while(ordered)
    list(GET ordered 0 group)
    if(chain AND size GREATER 0)
      foreach(candidate ${ordered})
        set(superset TRUE)
        foreach(name ${seen})
          if(NOT name IN_LIST ${candidate}_names)
            set(superset FALSE)
          endif()
        endforeach()
        if(superset)
          set(group ${candidate})
          break()
        endif()
      endforeach()
    endif()
    list(REMOVE_ITEM ordered ${group})
    # A group that lacks a directive of the batch so far starts a batch.
    set(goes_on FALSE)
    if(chain AND size GREATER 0)
      set(goes_on TRUE)
      foreach(name ${seen})
        if(NOT name IN_LIST ${group}_names)
          set(goes_on FALSE)
        endif()
      endforeach()
    endif()
    if(NOT goes_on AND size GREATER 0)
      _vesk_unity_write(${target} "${folder}/${target}_${index}.cpp" "${content}")
      math(EXPR index "${index} + 1")
      set(size 0)
      set(content "")
    endif()
    set(seen ${${group}_names})
    foreach(path ${${group}})
      file(RELATIVE_PATH relative "${folder}" "${path}")
      string(APPEND content "#include \"${relative}\"\n")
      math(EXPR size "${size} + 1")
      if(size EQUAL batch_size)
        _vesk_unity_write(${target} "${folder}/${target}_${index}.cpp" "${content}")
        math(EXPR index "${index} + 1")
        set(size 0)
        set(content "")
      endif()
    endforeach()
  endwhile()
  if(size GREATER 0)
    _vesk_unity_write(${target} "${folder}/${target}_${index}.cpp" "${content}")
    math(EXPR index "${index} + 1")
  endif()
  set(index ${index} PARENT_SCOPE)
  set(written ${written} PARENT_SCOPE)
endfunction()

# Called from _vesk_unity_partition: appends the file to the caller's written.
function(_vesk_unity_write target file content)
  # Rewritten only when it changes, so that configuring compiles nothing anew.
  file(CONFIGURE OUTPUT "${file}" CONTENT "// Generated by vesk_unity_build.\n${content}" @ONLY)
  target_sources(${target} PRIVATE "${file}")
  list(APPEND written "${file}")
  set(written ${written} PARENT_SCOPE)
endfunction()

# vesk_add_library(NAME [UNITY [BATCH_SIZE N]] [DEPS ...] [PRIVATE_DEPS ...]
#                  [TSAN_ROOTS ...])
# One static library per folder under src/: every .cpp below the folder is a
# source, and src/ is the include root ("VeskCore/Logger.h"). BATCH_SIZE: the
# sources per batch, for a library whose sources share most of their headers
# (VESK_UNITY_BATCH_SIZE unless given). TSAN_ROOTS: for a library with a
# ThreadSanitizer copy, the files (relative to the folder) whose code the
# threaded tests run; the copy instruments them and the library's sources
# they include, directly or not, and the programs link the rest of the
# library as it is.
function(vesk_add_library name)
  cmake_parse_arguments(ARG "UNITY" "BATCH_SIZE" "DEPS;PRIVATE_DEPS;TSAN_ROOTS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(ARG_TSAN_ROOTS AND VESK_TSAN_TESTS)
    _vesk_include_closure(${name} "${ARG_TSAN_ROOTS}" reached)
    set_property(TARGET ${name} PROPERTY VESK_TSAN_SOURCES ${reached})
  endif()
  if(ARG_UNITY)
    if(ARG_BATCH_SIZE AND VESK_UNITY_BATCH_SIZE GREATER 1)
      vesk_unity_build(${name} "${CMAKE_CURRENT_SOURCE_DIR}" SIZE ${ARG_BATCH_SIZE})
    else()
      vesk_unity_build(${name} "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endif()
  if(VESK_TSAN_TESTS AND (name IN_LIST VESK_TSAN_LIBRARIES OR name IN_LIST VESK_TSAN_EXTRA_LIBRARIES))
    # After the unity batches, whose sources the copy compiles too.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _vesk_tsan_copy [[${name}]])")
  endif()
endfunction()

# _vesk_include_closure(TARGET ROOTS OUT): the sources of TARGET's folder
# that ROOTS reach through the folder's includes ("<Library>/X.h" brings in
# X.cpp beside it), the .cpp roots among them; absolute paths.
function(_vesk_include_closure target roots out)
  get_filename_component(library "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(queue "")
  foreach(root ${roots})
    list(APPEND queue "${CMAKE_CURRENT_SOURCE_DIR}/${root}")
  endforeach()
  set(seen "")
  set(reached "")
  while(queue)
    list(POP_FRONT queue file)
    if(file IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${file}")
    if(NOT EXISTS "${file}")
      continue()
    endif()
    if(file MATCHES "\\.cpp$")
      list(APPEND reached "${file}")
    else()
      string(REGEX REPLACE "\\.h$" ".cpp" beside "${file}")
      list(APPEND queue "${beside}")
    endif()
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"${library}/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" header "${line}")
      list(APPEND queue "${PROJECT_SOURCE_DIR}/src/${header}")
    endforeach()
  endwhile()
  set(${out} ${reached} PARENT_SCOPE)
endfunction()

# <LIBRARY>_tsan: the library's sources compiled with ThreadSanitizer, an
# object library with the library's settings. A program links its objects and
# the library itself, for the library's dependencies: the objects define
# every symbol of the library, whose own members are then never linked.
# With TSAN_ROOTS the copy holds the sources they reach (their own batches)
# and every meta-object of the library (its moc output, one object, so that
# no member of the library defines one of them again); the programs take the
# rest from the library.
function(_vesk_tsan_copy target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(subset ${target} VESK_TSAN_SOURCES)
  set(copy ${target}_tsan)
  if(subset)
    get_target_property(batches ${target} VESK_TSAN_BATCHES)
    set(kept "")
    foreach(source ${sources})
      get_filename_component(path "${source}" ABSOLUTE)
      get_source_file_property(header_only "${path}" HEADER_FILE_ONLY)
      if((path IN_LIST subset AND NOT header_only) OR (batches AND path IN_LIST batches))
        list(APPEND kept "${path}")
      endif()
    endforeach()
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set(autogen "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen")
      set_source_files_properties("${autogen}/mocs_compilation.cpp" PROPERTIES GENERATED ON)
      list(APPEND kept "${autogen}/mocs_compilation.cpp")
    endif()
    add_library(${copy} OBJECT EXCLUDE_FROM_ALL ${kept})
    set(properties INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES)
    if(automoc)
      target_include_directories(${copy} PRIVATE "${autogen}/include")
      add_dependencies(${copy} ${target}_autogen)
    endif()
  else()
    add_library(${copy} OBJECT EXCLUDE_FROM_ALL ${sources})
    set(properties INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES
                   AUTOMOC AUTORCC AUTOUIC AUTOMOC_MACRO_NAMES AUTORCC_OPTIONS AUTOUIC_OPTIONS)
  endif()
  foreach(property ${properties})
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${copy} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  get_target_property(libraries ${target} LINK_LIBRARIES)
  if(libraries)
    target_link_libraries(${copy} PRIVATE ${libraries})
  endif()
  get_target_property(dependencies ${target} MANUALLY_ADDED_DEPENDENCIES)
  if(dependencies)
    add_dependencies(${copy} ${dependencies})
  endif()
  target_compile_options(${copy} PRIVATE ${VESK_TSAN_COMPILE_OPTIONS})
endfunction()

# The compile options of ThreadSanitizer's objects: frame pointers for its
# stacks and the line tables for their file and line. In optimised builds they
# compile at -O1, the level the sanitizer is usually run at (fewer accesses
# are kept in registers out of its sight), in a quarter less time than -O3.
set(VESK_TSAN_COMPILE_OPTIONS -fsanitize=thread -fno-omit-frame-pointer -g1)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  list(APPEND VESK_TSAN_COMPILE_OPTIONS -O1)
endif()

# The test programs' own sources (not the libraries they test, nor the test
# support library that the benchmarks share) compile at -O1 in optimised
# builds: their code is assertions and set-up, and at -O3 the optimiser took
# a third of their compile time (a third of the whole build is tests) while
# the tests ran no faster, the work being in the libraries. -O1 keeps the
# floating-point semantics of -O3 (no contraction, no reassociation), so the
# tests compute what they computed. Empty: the build type's flags.
set(VESK_TEST_OPTIMIZATION "-O1" CACHE STRING
    "Optimisation flag of the test programs' own sources in optimised builds (empty: the build type's)")
function(vesk_test_program_options target)
  if(VESK_TEST_OPTIMIZATION AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    target_compile_options(${target} PRIVATE ${VESK_TEST_OPTIMIZATION})
  endif()
endfunction()

# vesk_add_test_suite(LIBRARY [DEPS ...])
# One test executable per library: every .cpp under tests/<LIBRARY> but the
# shared ones (the global property VESK_SHARED_TEST_SOURCES), with the tests
# labelled by the library so `ctest -L LIBRARY` runs them.
function(vesk_add_test_suite lib)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${lib}/*.cpp")
  # Sources that other programs need too are compiled once, into a library
  # of their own (the suite links it; see tests/CMakeLists.txt).
  get_property(shared GLOBAL PROPERTY VESK_SHARED_TEST_SOURCES)
  if(shared AND sources)
    list(REMOVE_ITEM sources ${shared})
  endif()
  if(NOT sources)
    return()
  endif()
  set(exe test_${lib})
  add_executable(${exe} ${sources})
  target_include_directories(${exe} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPS} VeskTestStartup GTest::gtest GTest::gmock GTest::gtest_main)
  vesk_test_program_options(${exe})
  if(VESK_UNITY_TESTS OR lib IN_LIST VESK_UNITY_TEST_SUITES)
    set(size ${VESK_UNITY_TEST_BATCH_SIZE})
    if(VESK_UNITY_TEST_BATCH_SIZE_${lib})
      set(size ${VESK_UNITY_TEST_BATCH_SIZE_${lib}})
    endif()
    vesk_unity_build(${exe} "${CMAKE_CURRENT_SOURCE_DIR}/${lib}" CHAIN SIZE ${size})
  endif()
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES LABELS ${lib})
endfunction()

# vesk_add_benchmark(NAME [OWN_MAIN] LIBS...): a Google Benchmark program
# whose entry (bench/BenchmarkMain.cpp, unless it has its own) starts as the
# programs do.
function(vesk_add_benchmark name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "" ${ARGN})
  add_executable(${name} ${name}.cpp)
  if(NOT ARG_OWN_MAIN)
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/bench/BenchmarkMain.cpp")
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_UNPARSED_ARGUMENTS} VeskCore benchmark::benchmark)
endfunction()
