# cmake -DROOT=<checkout> -P CheckInternalIncludes.cmake
# Fails when a file outside src/<Library> and tests/<Library> includes one of
# that library's internal headers ("<Library>/.../internal/...").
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
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Internal headers included from outside their library:\n  ${text}")
endif()
