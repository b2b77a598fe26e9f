# Writes the names the generated package registers, in registration order, as a
# C++ initialiser list: cmake -DIN=<generated source> -DOUT=<list> -P PackageNames.cmake
file(STRINGS "${IN}" lines REGEX "tolua_function\\(tolua_S,\"[A-Za-z0-9_]+\"")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "tolua_function\\(tolua_S,\"([A-Za-z0-9_]+)\"" _ "${line}")
  string(APPEND names "\"${CMAKE_MATCH_1}\",\n")
endforeach()
file(WRITE "${OUT}.new" "${names}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
