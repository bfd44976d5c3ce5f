# cmake -DOUT=<file.cpp> -DINPUTS=<a.xml;b.xml> -P EmbedText.cmake
# Writes each input file as a character array named vpText_<file stem>, so
# the program carries its script grammars without reading files at run time.
set(code "// Generated from resources; do not edit.\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(stem "${input}" NAME_WE)
  file(READ "${input}" content)
  string(APPEND code "extern const char vpText_${stem}[];\n")
  string(APPEND code "const char vpText_${stem}[] = R\"vptext(${content})vptext\";\n")
endforeach()
file(WRITE "${OUT}.tmp" "${code}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
