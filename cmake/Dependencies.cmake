# Every dependency is a Debian package (scripts/install-deps). Each one ends up
# as an imported target named dep::<name> so the rest of the build never
# spells out paths.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(PNG REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
# libzip's own CMake file names tools Debian ships separately, so import it by hand.
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

function(tw_import_library name header_dir_hint header lib)
  find_path(${name}_INCLUDE_DIR ${header} HINTS ${header_dir_hint} REQUIRED)
  find_library(${name}_LIBRARY NAMES ${lib} REQUIRED)
  add_library(dep::${name} UNKNOWN IMPORTED GLOBAL)
  set_target_properties(dep::${name} PROPERTIES
    IMPORTED_LOCATION "${${name}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${${name}_INCLUDE_DIR}")
endfunction()

tw_import_library(luajit /usr/include/luajit-2.1 luajit.h luajit-5.1)
tw_import_library(zip /usr/include zip.h zip)
tw_import_library(sndfile /usr/include sndfile.h sndfile)
tw_import_library(openal /usr/include AL/al.h openal)
tw_import_library(httplib /usr/include httplib.h cpp-httplib)
# The shared cpp-httplib was built with these; the header must agree with it.
set_property(TARGET dep::httplib APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
  CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT CPPHTTPLIB_BROTLI_SUPPORT)
set_property(TARGET dep::httplib APPEND PROPERTY INTERFACE_LINK_LIBRARIES
  OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB Threads::Threads)
find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)

# The software screen draws with cairo.
find_package(PkgConfig REQUIRED)
# Captions use FreeType on the DejaVu file itself, so no font lookup varies the picture.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft)
add_library(dep::cairo ALIAS PkgConfig::CAIRO)
# Video clips: container facts, decoding and pixel conversion (the content
# build's test and demo clips are encoded with the same libraries).
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
add_library(dep::ffmpeg ALIAS PkgConfig::FFMPEG)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(dep::asio INTERFACE IMPORTED GLOBAL)
set_target_properties(dep::asio PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ASIO_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS "ASIO_STANDALONE;ASIO_NO_DEPRECATED"
  INTERFACE_LINK_LIBRARIES Threads::Threads)

# The Lua C modules the scripts may require, loaded from their installed path.
set(TARNWELL_LUA_CPATH "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/lua/5.1/?.so"
  CACHE STRING "package.cpath for the Lua C modules (cjson, lpeg, socket.core)")
