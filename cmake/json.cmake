# orvane_json: nlohmann-json, header only (Debian's nlohmann-json3-dev). A native build takes
# the package's own CMake target. A cross build (MinGW, aarch64, Emscripten) searches only its
# target's root and must never see the build machine's /usr/include as a whole, so the one
# folder nlohmann/ is copied into the build tree and only that is put on the include path.
add_library(orvane_json INTERFACE)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3.10 CONFIG QUIET)
endif()
if(nlohmann_json_FOUND)
  target_link_libraries(orvane_json INTERFACE nlohmann_json::nlohmann_json)
else()
  find_path(ORVANE_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ORVANE_JSON_INCLUDE_DIR)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev "
      "(tools/install-deps.sh)")
  endif()
  file(COPY ${ORVANE_JSON_INCLUDE_DIR}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/third_party)
  target_include_directories(orvane_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/third_party)
endif()
