# Writes OUTPUT, a C++ source holding the files of RESOURCES ("name=file"
# entries separated by "|") as byte arrays, and the package's resource table.
string(REPLACE "|" ";" entries "${RESOURCES}")
set(arrays "")
set(table "")
set(index 0)
foreach(entry IN LISTS entries)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} name)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${entry}" ${start} -1 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char r${index}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${name}\", r${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the package's resources; do not edit.\n"
  "#include \"OrvelPlugCore.h\"\n\nnamespace {\n${arrays}"
  "const harkel::QuessaResource resources[] = {\n${table}    {nullptr, nullptr, 0},\n};\n} // namespace\n\n"
  "extern \"C\" const harkel::QuessaResource *quessa_package_resources()\n{\n    return resources;\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
