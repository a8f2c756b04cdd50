# cmake -DROOT=<checkout> -P CheckInternalIncludes.cmake
# Fails when a file outside src/<Library> and tests/<Library> includes one of
# that library's internal headers ("<Library>/.../internal/..."), and when a
# library (a folder of src/ with a CMakeLists.txt) has no README.md or is not
# linked from the top-level README.
file(GLOB_RECURSE files RELATIVE "${ROOT}"
     "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/src/*.inl"
     "${ROOT}/tests/*.h" "${ROOT}/tests/*.cpp"
     "${ROOT}/bench/*.h" "${ROOT}/bench/*.cpp"
     "${ROOT}/tools/*.h" "${ROOT}/tools/*.cpp")
set(failures "")
foreach(file ${files})
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/internal/")
  if(NOT lines)
    continue()
  endif()
  # The library a file belongs to: src/<Library>/... or tests/<Library>/...
  set(owner "")
  if(file MATCHES "^(src|tests)/([^/]+)/")
    set(owner "${CMAKE_MATCH_2}")
  endif()
  foreach(line ${lines})
    string(REGEX REPLACE "^[^\"]*\"([^/\"]+)/.*$" "\\1" library "${line}")
    if(NOT library STREQUAL owner)
      string(STRIP "${line}" line)
      list(APPEND failures "${file}: ${line}")
    endif()
  endforeach()
endforeach()
file(READ "${ROOT}/README.md" top)
file(GLOB folders RELATIVE "${ROOT}/src" "${ROOT}/src/*")
foreach(library ${folders})
  if(EXISTS "${ROOT}/src/${library}/CMakeLists.txt")
    if(NOT EXISTS "${ROOT}/src/${library}/README.md")
      list(APPEND failures "src/${library}: no README.md")
    endif()
    string(FIND "${top}" "(src/${library}/README.md)" at)
    if(at EQUAL -1)
      list(APPEND failures "README.md: no link to src/${library}/README.md")
    endif()
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Layout rules broken:\n  ${text}")
endif()
