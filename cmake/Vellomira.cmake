# Shared build settings and helpers for every target of the project.

set(VELLOMIRA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC finds null dereferences along the optimiser's paths: at -O2 and above, library code
    # inlined into ours (a vector growing, an optional tested through a checked pointer) is
    # reported on paths that cannot run, and a release build would not compile. There it stays
    # a warning; the sanitizer build that the tests use (-O1) keeps it an error. The same goes
    # for uninitialised reads: GCC 12 at -O3 takes the payload of a disengaged
    # std::optional<QString> (a default argument, a field assigned later) for an uninitialised
    # string when the optional is destroyed or swapped, though the string is never touched.
    list(APPEND VELLOMIRA_WARNINGS
         $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Wno-error=null-dereference>
         $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Wno-error=maybe-uninitialized>)
endif()

if(VELLOMIRA_SANITIZE)
    # GCC leaves float-to-integer overflow out of "undefined": a NaN or a huge number reaching a
    # conversion to int (a pixel position read from a file, say) would pass unseen. Its
    # dynamic-type and null checks (vptr, null) are left out: each took about a sixth of the
    # build's compile time, and a call on a freed object, the way a mix-up of types mostly comes,
    # and a read or write through a null pointer are AddressSanitizer's to report as well. Its
    # alignment check is left out too: it took a seventh of the build's processor time, and the
    # code reads no wider type out of a buffer of bytes (memcpy does), while the display's and
    # the sound server's libraries hand over structures they aligned.
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                        -fno-sanitize=vptr,null,alignment
                        -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # RapidJSON adds an offset to a null stack pointer on every parse, harmlessly; clang
        # reports it, GCC does not.
        add_compile_options(-fno-sanitize=pointer-overflow)
    endif()
endif()

if(VELLOMIRA_FUZZ)
    # Coverage for every library the fuzz targets link; only the targets get libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# A faster linker where Debian's lld is installed: linking the tests' many executables with the
# sanitizers took much of the test command's time with the default one. Not Debian 12's mold
# (1.10): depending on the code's size it can lay a thread-local section at the start of the
# read-only-after-relocation region on a page it does not map, and the executable then fails to
# load ("cannot apply additional memory protection after relocation").
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VELLOMIRA_HAVE_LLD)
if(VELLOMIRA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Qt's headers may not carry our warnings; they come in as system headers through
# imported targets, so only our own code is held to -Werror.
function(vellomira_target_defaults target)
    target_compile_options(${target} PRIVATE ${VELLOMIRA_WARNINGS})
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII
                               QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# vellomira_add_library(<name> [STATIC] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Include paths are rooted at src/, so headers are included as "Host/Clock.h".
function(vellomira_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    vellomira_target_defaults(${name})
endfunction()

# vellomira_add_gtest(<name> SOURCES ... LIBS ... [NO_MAIN] [LABELS ...] [ENVIRONMENT ...]
#                     [RESOURCE_LOCK ...] [PROCESS_PER_CASE <suite> ...] [RUN_SERIAL])
# One GoogleTest executable, which CTest runs as one test: with the sanitizers, starting a test
# process costs far more than most cases, so the cases of an executable share their process.
# The suites named in PROCESS_PER_CASE rely on a process of their own for each case (a library
# that keeps the environment it first saw, a display a case may leave changed); their cases are
# discovered when CTest runs and each runs alone.
# RUN_SERIAL: its cases measure timing on a real desktop or sound server and run while no other
# test loads the machine.
# The shared main runs a QCoreApplication; NO_MAIN lets a GUI test bring its own.
function(vellomira_add_gtest name)
    cmake_parse_arguments(ARG "NO_MAIN;RUN_SERIAL" ""
                          "SOURCES;LIBS;LABELS;ENVIRONMENT;RESOURCE_LOCK;PROCESS_PER_CASE" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} vellomira_test_support)
    if(NOT ARG_NO_MAIN)
        target_link_libraries(${name} PRIVATE vellomira_test_main)
    endif()
    vellomira_target_defaults(${name})
    vellomira_test_defaults(${name})
    set(environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;TZ=UTC;${ARG_ENVIRONMENT}")
    set(props)
    if(ARG_LABELS)
        list(APPEND props LABELS "${ARG_LABELS}")
    endif()
    # Tests that claim a shared resource (a well-known D-Bus name, the X display's grabs) run
    # one at a time with others claiming it.
    if(ARG_RESOURCE_LOCK)
        list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    if(ARG_RUN_SERIAL)
        list(APPEND props RUN_SERIAL TRUE)
    endif()

    set(shared_filter)
    if(ARG_PROCESS_PER_CASE)
        list(TRANSFORM ARG_PROCESS_PER_CASE APPEND ".*" OUTPUT_VARIABLE suites)
        list(JOIN suites ":" own)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                             NO_PRETTY_VALUES TEST_FILTER "${own}"
                             PROPERTIES ENVIRONMENT "${environment}" ${props})
        set(shared_filter "--gtest_filter=-${own}")
    endif()
    add_test(NAME ${name} COMMAND ${name} ${shared_filter})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" ${props})
endfunction()

# What every test executable is compiled with: the test's own code at -O0 in the sanitizer build,
# where it was about a fifth of the compile time and runs in a few seconds whatever the level;
# the code under test keeps its level. Precompiled headers shared by the test executables (the
# standard library, GoogleTest and Qt Core) did not pay with GCC 12: loading the 170 MB they made
# cost a batch about as much processor time as parsing them had, and cost every file with little
# code of its own (moc's, one per target) seconds where it had taken a fraction of one.
function(vellomira_test_defaults target)
    if(VELLOMIRA_SANITIZE)
        target_compile_options(${target} PRIVATE -O0)
    endif()
endfunction()

# vellomira_add_fuzzer(<name> SOURCE <file> LIBS ... [CORPUS <dir>])
# With VELLOMIRA_FUZZ the target is a libFuzzer binary; otherwise it links a small driver
# that replays every file of the corpus, and CTest runs that replay.
function(vellomira_add_fuzzer name)
    cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCE})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    vellomira_target_defaults(${name})
    if(VELLOMIRA_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
        if(ARG_CORPUS AND VELLOMIRA_TESTS)
            add_test(NAME ${name}.replay COMMAND ${name} ${ARG_CORPUS})
        endif()
    endif()
endfunction()

# vellomira_add_bench(<name> SOURCES ... LIBS ...)
function(vellomira_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
    vellomira_target_defaults(${name})
    # bench/ lists every benchmark program for scripts/bench.sh.
    set_property(GLOBAL APPEND PROPERTY VELLOMIRA_BENCHMARKS ${name})
endfunction()

# Adds every listed subdirectory that exists, so that a module can land on its own.
function(vellomira_add_subdirectories)
    foreach(dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
