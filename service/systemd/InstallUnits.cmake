# Runs at install time (cmake --install, cpack), when the real prefix is known: a user's prefix is
# often given only then (--prefix ~/.local), and the unit must name the program where it now lies.
# Expects velmora_unit_dir, velmora_bindir, velmora_unit_source and velmora_staged (a scratch folder).
if(velmora_unit_dir STREQUAL "")
    # /usr: the distribution's place. Elsewhere <prefix>/share/systemd/user, which the user manager
    # searches under every XDG data folder: /usr/local/share and ~/.local/share among them.
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
        set(velmora_unit_dir "lib/systemd/user")
    else()
        set(velmora_unit_dir "share/systemd/user")
    endif()
endif()
# Relative folders are relative to the prefix; absolute ones stay as they are.
cmake_path(ABSOLUTE_PATH velmora_unit_dir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE velmora_units)
cmake_path(ABSOLUTE_PATH velmora_bindir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE velmora_programs)
set(VELMORA_SERVICE_PROGRAM "${velmora_programs}/velmora-service")

# One scratch folder per destination: installs into two prefixes at once (the tests do) must not
# write each other's ExecStart.
string(MD5 velmora_destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(velmora_staged "${velmora_staged}/${velmora_destination}")
configure_file("${velmora_unit_source}/velmora-service.service.in" "${velmora_staged}/velmora-service.service" @ONLY)
configure_file("${velmora_unit_source}/velmora-service.socket" "${velmora_staged}/velmora-service.socket" COPYONLY)
file(INSTALL "${velmora_staged}/velmora-service.service" "${velmora_staged}/velmora-service.socket"
     DESTINATION "${velmora_units}") # file(INSTALL) adds DESTDIR itself

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    file(INSTALL "${velmora_unit_source}/../../resources/deb/80-velmora.preset"
         DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user-preset")
endif()

# A user's own install: enable the socket in the user's manager when there is one. A package (DESTDIR)
# enables it in its maintainer scripts instead; a system-wide prefix leaves it to each user (the
# clients start the gateway themselves meanwhile).
if("$ENV{DESTDIR}" STREQUAL "" AND DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL ""
   AND CMAKE_INSTALL_PREFIX MATCHES "^$ENV{HOME}/" AND NOT "$ENV{VELMORA_NO_SOCKET_ENABLE}" STREQUAL "1")
    find_program(velmora_systemctl systemctl)
    if(velmora_systemctl)
        execute_process(COMMAND "${velmora_systemctl}" --user daemon-reload RESULT_VARIABLE velmora_reloaded
                        OUTPUT_QUIET ERROR_QUIET)
        if(velmora_reloaded EQUAL 0)
            execute_process(COMMAND "${velmora_systemctl}" --user enable --now velmora-service.socket
                            RESULT_VARIABLE velmora_enabled OUTPUT_QUIET ERROR_QUIET)
            if(velmora_enabled EQUAL 0)
                message(STATUS "Enabled velmora-service.socket in your systemd user session")
            else()
                message(STATUS "Could not enable velmora-service.socket; the programs start the gateway themselves")
            endif()
        else()
            message(STATUS "No systemd user session: the programs start the weather gateway themselves")
        endif()
    endif()
endif()
