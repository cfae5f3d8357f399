# Writes the text file IN into the header OUT as the C++ string constant NAME.
# Usage: cmake -DIN=file -DOUT=header -DNAME=identifier -P embed_text.cmake
file(READ "${IN}" text)
file(WRITE "${OUT}" "// Generated from ${IN}; edit that file.\n#pragma once\n#include <string_view>\n\ninline constexpr std::string_view ${NAME} = R\"TEXT(${text})TEXT\";\n")
