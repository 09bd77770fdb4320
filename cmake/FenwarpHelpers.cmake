# Shared build settings of the project's own targets.

set(FENWARP_SOURCE_ROOT "${CMAKE_SOURCE_DIR}")

# JUCE's recommended warning flags, applied to the project's own source files only: the JUCE module
# sources compiled into the same targets keep JUCE's defaults (they are not ours to keep warning-free).
get_target_property(FENWARP_WARNING_FLAGS juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)

function(fenwarp_warnings_for_sources)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${FENWARP_WARNING_FLAGS})
endfunction()

# Warning flags and, when FENWARP_SANITIZE is set, sanitizer flags for a target of the project.
# Sanitizers instrument only the project's own sources, at -O1 with line tables (short builds,
# readable stack traces, no inlining that hides a frame); the JUCE module code compiled into the
# same target keeps the plain flags of the build type, so a sanitizer build of the Release type
# takes those objects from ccache after a plain Release build. The runtime is linked into the
# target and, for a library, into whatever links it (the plug-in's format wrappers link the shared
# code). "address" also means UndefinedBehaviorSanitizer; every finding of either is fatal.
set(FENWARP_SANITIZER_COMMON_FLAGS -O1 -g1 -fno-omit-frame-pointer)
set(FENWARP_ADDRESS_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
set(FENWARP_THREAD_SANITIZER_FLAGS -fsanitize=thread)

# A target's own sources, and its precompiled header's source when it has one: the flags of the
# project's own code are set on these sources rather than on the target, so that they come after
# every flag the target takes from JUCE (its recommended configuration adds -O3 to a Release
# build, which would otherwise undo a sanitizer build's -O1), and the precompiled header is
# compiled with the flags of the sources that use it (GCC takes a precompiled header only where
# the flags that define macros match).
function(fenwarp_own_sources target out_var)
    get_target_property(own_sources ${target} SOURCES)
    get_target_property(precompiled ${target} PRECOMPILE_HEADERS)
    if(precompiled)
        get_target_property(binary_dir ${target} BINARY_DIR)
        list(APPEND own_sources "${binary_dir}/CMakeFiles/${target}.dir/cmake_pch.hxx.cxx")
    endif()
    set(${out_var} ${own_sources} PARENT_SCOPE)
endfunction()

# Call after the target's precompiled headers are set (fenwarp_precompile_library_headers,
# fenwarp_precompile_test_headers). NOT_INSTRUMENTED (for test executables whose code under test
# all lives in the shared code, which is instrumented) links a sanitizer build's run-time but
# compiles the target's own sources without instrumentation, with the frame pointers and line
# tables that keep the sanitizers' stack traces whole.
function(fenwarp_own_flags target)
    cmake_parse_arguments(arg "NOT_INSTRUMENTED" "" "" ${ARGN})
    fenwarp_own_sources(${target} own_sources)
    fenwarp_warnings_for_sources(${own_sources})
    if(FENWARP_SIMD_SCALAR)
        set_property(SOURCE ${own_sources} APPEND PROPERTY COMPILE_DEFINITIONS DVFX_SIMD_SCALAR)
    endif()
    if(FENWARP_SANITIZE STREQUAL "")
        return()
    elseif(FENWARP_SANITIZE STREQUAL "address")
        set(sanitizer_flags ${FENWARP_ADDRESS_SANITIZER_FLAGS})
    elseif(FENWARP_SANITIZE STREQUAL "thread")
        set(sanitizer_flags ${FENWARP_THREAD_SANITIZER_FLAGS})
        # JUCE's threads, locks, events and message queue live in these two modules: they are
        # instrumented too, or ThreadSanitizer would not see the synchronisation they do (a
        # contended juce::SpinLock, a thread's exit hand-shake) and report races that are none.
        set_property(SOURCE "${JUCE_MODULES_DIR}/juce_core/juce_core.cpp" "${JUCE_MODULES_DIR}/juce_events/juce_events.cpp"
                     TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                     ${FENWARP_SANITIZER_COMMON_FLAGS} ${FENWARP_THREAD_SANITIZER_FLAGS})
    else()
        message(FATAL_ERROR "FENWARP_SANITIZE must be '', 'address' or 'thread', not '${FENWARP_SANITIZE}'")
    endif()
    if(arg_NOT_INSTRUMENTED)
        set_property(SOURCE ${own_sources} APPEND PROPERTY COMPILE_OPTIONS ${FENWARP_SANITIZER_COMMON_FLAGS})
    else()
        set_property(SOURCE ${own_sources} APPEND PROPERTY COMPILE_OPTIONS ${FENWARP_SANITIZER_COMMON_FLAGS} ${sanitizer_flags})
    endif()
    get_target_property(target_type ${target} TYPE)
    if(target_type STREQUAL "STATIC_LIBRARY")
        target_link_options(${target} PUBLIC ${sanitizer_flags})
    else()
        target_link_options(${target} PRIVATE ${sanitizer_flags})
    endif()
endfunction()

# Links `target` against a static library that holds JUCE module code (the plug-in's shared code or
# the host kit) without compiling the JUCE modules a second time: the library's include paths and
# definitions are taken over, its objects are linked.
function(fenwarp_use_juce_library target library)
    target_link_libraries(${target} PRIVATE ${library})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
endfunction()

# The JUCE configuration shared by every target that compiles JUCE modules.
set(FENWARP_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# Debian's JUCE leaves out its bundled image and compression libraries: link the system ones.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FENWARP_SYSTEM_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)

# KissFFT under the project's own FFT layer (the plug-in, and the demo's spectrograms in the host tool).
pkg_check_modules(KISSFFT REQUIRED IMPORTED_TARGET kissfft-float)

# Most of the compile time of the shared code's own sources goes into the JUCE headers they
# include: the library parses them once, as a precompiled header built with its own sources' flags
# (warnings, and the sanitizer flags of a sanitizer build, which GCC needs to match). The JUCE
# module sources compiled into the same target, and the sources built for other instruction sets,
# compile without it (the given sources too). Call it before fenwarp_own_flags.
# -DFENWARP_PRECOMPILED_HEADERS=OFF compiles every source on its own.
option(FENWARP_PRECOMPILED_HEADERS "Precompile the JUCE headers of the shared code's own sources" ON)
function(fenwarp_precompile_library_headers target)
    if(NOT FENWARP_PRECOMPILED_HEADERS)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE <juce_audio_processors/juce_audio_processors.h> <juce_gui_basics/juce_gui_basics.h>)
    file(GLOB juce_module_sources "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*.mm")
    set_source_files_properties(${juce_module_sources} ${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Most of a test source's compile time goes into the JUCE and GoogleTest headers it includes: a
# test executable parses them once, as a precompiled header (its own, built with its flags).
# -DFENWARP_PRECOMPILED_TEST_HEADERS=OFF compiles every test source on its own.
option(FENWARP_PRECOMPILED_TEST_HEADERS "Precompile the JUCE and GoogleTest headers of the test executables" ON)
function(fenwarp_precompile_test_headers target)
    if(FENWARP_PRECOMPILED_TEST_HEADERS)
        target_precompile_headers(${target} PRIVATE <juce_audio_processors/juce_audio_processors.h> <gtest/gtest.h>)
    endif()
endfunction()

# The optimisation of the test sources in a build that is not a sanitizer build. The code under
# test that lives in the shared code is compiled as the plug-in is; the test sources themselves
# (with the header templates they instantiate) compile in a fraction of the time at a lower level.
set(FENWARP_TEST_OPTIMIZATION "-O1" CACHE STRING "Optimisation flag of the test sources ('' keeps the build type's)")
function(fenwarp_test_optimization target)
    if(FENWARP_TEST_OPTIMIZATION AND FENWARP_SANITIZE STREQUAL "")
        fenwarp_own_sources(${target} own_sources)
        set_property(SOURCE ${own_sources} APPEND PROPERTY COMPILE_OPTIONS ${FENWARP_TEST_OPTIMIZATION})
    endif()
endfunction()
