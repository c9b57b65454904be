# SPDX-License-Identifier: GPL-3.0-or-later
# Names found online: the lookup helper, sonavel-lookup, and what it shares
# with the player (the disc ID, the answer format, the cache). The helper alone
# links Qt Network and reads the network's answers; the player starts it in
# the background and reads what it tells.
include(GNUInstallDirs)
find_package(Qt6 REQUIRED COMPONENTS Network)
pkg_check_modules(DISCID REQUIRED IMPORTED_TARGET libdiscid)

set(SONAVEL_LOOKUP_CONTACT "developers@sonavel.invalid" CACHE STRING
    "The contact the lookup helper names to MusicBrainz in its User-Agent")
# Where the installed player finds the helper, from its own folder: the same
# under any prefix, also when the package is staged under another one.
file(RELATIVE_PATH SONAVEL_LOOKUP_HELPER_DIR
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/sonavel)

set(SONAVEL_ONLINE_SHARED_SOURCES
    ${CMAKE_SOURCE_DIR}/src/online/musicbrainz_toc.cpp
    ${CMAKE_SOURCE_DIR}/src/online/musicbrainz_toc.h
    ${CMAKE_SOURCE_DIR}/src/online/lookup_answer.cpp
    ${CMAKE_SOURCE_DIR}/src/online/lookup_answer.h
    ${CMAKE_SOURCE_DIR}/src/online/online_cache.cpp
    ${CMAKE_SOURCE_DIR}/src/online/online_cache.h)
add_library(sonavel_online_shared STATIC ${SONAVEL_ONLINE_SHARED_SOURCES})
sonavel_layer_headers(online online_headers)
target_include_directories(sonavel_online_shared PUBLIC ${online_headers})
target_link_libraries(sonavel_online_shared PUBLIC sonavel_sanitizers sonavel_common PkgConfig::DISCID)

# What reads MusicBrainz's and the archive's answers, on its own so that the
# tests and the fuzzer take it without the network.
add_library(sonavel_lookup_answers STATIC
            ${CMAKE_SOURCE_DIR}/lookup/musicbrainz_answers.cpp
            ${CMAKE_SOURCE_DIR}/lookup/musicbrainz_answers.h)
target_include_directories(sonavel_lookup_answers PUBLIC ${CMAKE_SOURCE_DIR}/lookup)
target_link_libraries(sonavel_lookup_answers PUBLIC sonavel_sanitizers Qt6::Core)

add_executable(sonavel-lookup
               ${CMAKE_SOURCE_DIR}/lookup/main.cpp
               ${CMAKE_SOURCE_DIR}/lookup/disc_lookup.cpp
               ${CMAKE_SOURCE_DIR}/lookup/disc_lookup.h)
target_link_libraries(sonavel-lookup PRIVATE sonavel_lookup_answers sonavel_online_shared
                                             Qt6::Network sonavel_sanitizers)
target_compile_definitions(sonavel-lookup PRIVATE
  SONAVEL_VERSION="${PROJECT_VERSION}" SONAVEL_LOOKUP_CONTACT="${SONAVEL_LOOKUP_CONTACT}")
install(TARGETS sonavel-lookup RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/sonavel)
