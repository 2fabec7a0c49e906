# The stand-in application and the helpers that play to and record from a real sound server;
# shared by the host's tests and the sound-server benchmarks (which build without the tests).
if(NOT TARGET vellomira_sound_server_support)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple libpulse)
    set(sound_server_dir ${CMAKE_CURRENT_LIST_DIR})

    add_executable(tone_app ${sound_server_dir}/ToneApp.cpp)
    target_link_libraries(tone_app PRIVATE PkgConfig::PULSE_SIMPLE)
    target_compile_definitions(tone_app PRIVATE
        VELLOMIRA_SOCKET_ONLY_CLIENT_CONFIG="${sound_server_dir}/no-shared-memory.conf")

    add_library(vellomira_sound_server_support STATIC ${sound_server_dir}/SoundServer.cpp
                ${sound_server_dir}/SoundServer.h ${sound_server_dir}/MixerRun.cpp
                ${sound_server_dir}/MixerRun.h)
    target_include_directories(vellomira_sound_server_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(vellomira_sound_server_support
                          PUBLIC vellomira_platform_appvolume vellomira_host_linux vellomira_host_pulse
                                 vellomira_host_memory Qt6::Core
                          PRIVATE PkgConfig::PULSE_SIMPLE)
    target_compile_definitions(vellomira_sound_server_support PRIVATE
                               VELLOMIRA_TONE_APP="$<TARGET_FILE:tone_app>")
    add_dependencies(vellomira_sound_server_support tone_app)
    vellomira_target_defaults(vellomira_sound_server_support)
endif()
