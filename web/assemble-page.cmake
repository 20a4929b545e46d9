# Puts the page together: page.html with its style, the core's JavaScript, its WebAssembly (gzip'd, as
# base64) and the page's own script in place of its four placeholders. Run with -DCORE, -DWASM,
# -DSOURCE, -DOUTPUT.
file(READ ${SOURCE}/page.html page)
file(READ ${SOURCE}/page.css style)
file(READ ${CORE} core)
file(READ ${WASM} wasm)
file(READ ${SOURCE}/page.js script)
# The page's script goes in without its comment lines and its indentation: the page is to stay small,
# and its readers find them in web/page.js. (No string in it runs over a line end.)
string(REGEX REPLACE "\n[ ]*//[^\n]*" "" script "${script}")
string(REGEX REPLACE "\n[ ]+" "\n" script "${script}")
# A script element ends at the first "</script" in it, whatever stands around it; base64 holds none.
foreach(part core script)
  string(REPLACE "</script" "<\\/script" ${part} "${${part}}")
endforeach()
string(REPLACE "/*STYLE*/" "${style}" page "${page}")
string(REPLACE "/*CORE*/" "${core}" page "${page}")
string(REPLACE "/*WASM*/" "${wasm}" page "${page}")
string(REPLACE "/*SCRIPT*/" "${script}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
