find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(PNG REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(Boost REQUIRED COMPONENTS regex)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(MAXMINDDB REQUIRED IMPORTED_TARGET libmaxminddb)
pkg_check_modules(GEOIP REQUIRED IMPORTED_TARGET geoip)
# The hashes of counted lines' content (kept in the analysis cache).
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
# Hyperscan tells in one pass over an agent which regular expressions of a
# rule table may match; without it every expression is tried in turn.
pkg_check_modules(HYPERSCAN IMPORTED_TARGET libhs)

add_library(nvl_deps INTERFACE)
target_link_libraries(nvl_deps INTERFACE
  Threads::Threads ZLIB::ZLIB BZip2::BZip2 PNG::PNG SQLite::SQLite3 Boost::regex
  PkgConfig::CAIRO PkgConfig::LIBZIP PkgConfig::MAXMINDDB PkgConfig::GEOIP PkgConfig::XXHASH ${CMAKE_DL_LIBS})
# Only the rule tables' source sees the engine (settings/AgentRules.cpp).
if(HYPERSCAN_FOUND)
  target_link_libraries(nvl_deps INTERFACE PkgConfig::HYPERSCAN)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/settings/AgentRules.cpp PROPERTIES
    COMPILE_DEFINITIONS NVL_HAVE_HYPERSCAN=1)
endif()

if(NVL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(NVL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(NVL_BUILD_APP)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Network Test)
endif()
