# Script mode: writes OUTPUT, a C++ source defining SYMBOL() over the files in INPUTS.
set(body "")
set(table "")
set(index 0)
foreach(input IN LISTS INPUTS)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  get_filename_component(name ${input} NAME)
  string(APPEND body "static const unsigned char file${index}[] = {${bytes}0};\n")
  string(APPEND table "      {\"${name}\", std::string_view(reinterpret_cast<const char*>(file${index}), ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated from the resource files; do not edit.
#include \"platform/embedded.h\"
namespace {
${body}}
namespace platform {
std::span<const EmbeddedFile> ${SYMBOL}() {
  static const EmbeddedFile files[] = {
${table}  };
  return files;
}
}  // namespace platform
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
