# Puts the word table in front of the page script: the one source that the
# bundled browser embeds (as C++ text) and the extension ships (as page.js).
# -D WORDS=... -D PAGE=... -D JS_OUT=... -D CPP_OUT=...
file(READ "${WORDS}" _words)
file(READ "${PAGE}" _page)
string(FIND "${_page}" ")PANDREL_PAGE\"" _clash)
if(NOT _clash EQUAL -1)
  message(FATAL_ERROR "page.js holds the C++ text's end marker")
endif()
set(_bundle "'use strict';\n// Built from pagescript/field-words.json and pagescript/page.js.\nconst WORDS = ${_words};\n${_page}")
file(WRITE "${JS_OUT}.tmp" "${_bundle}")
file(COPY_FILE "${JS_OUT}.tmp" "${JS_OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${JS_OUT}.tmp")
file(WRITE "${CPP_OUT}.tmp" "// Generated from pagescript/page.js and field-words.json.\n#include \"pagescript/PageSource.h\"\n\nnamespace pandrel {\n\nconst char* pageScriptSource()\n{\n    return R\"PANDREL_PAGE(${_bundle})PANDREL_PAGE\";\n}\n\n} // namespace pandrel\n")
file(COPY_FILE "${CPP_OUT}.tmp" "${CPP_OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${CPP_OUT}.tmp")
