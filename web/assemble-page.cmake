# Puts the page together: page.html with its style, its worker's script (the core's JavaScript and
# worker.js, minified as one, gzip'd, in base 85), the core's WebAssembly (gzip'd, in base 85) and the
# page's own script, minified, in place of its placeholders. Run with -DSCRIPT, -DWORKER, -DWASM, -DSOURCE, -DOUTPUT.
file(READ ${SOURCE}/page.html page)
file(READ ${SOURCE}/page.css style)
file(READ ${WORKER} worker)
file(READ ${WASM} wasm)
file(READ ${SCRIPT} script)
# The style without its comments, and the page and its style without their indentation: their
# readers find both in web/.
string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" "" style "${style}")
foreach(part page style)
  string(REGEX REPLACE "\n[ ]+" "\n" ${part} "${${part}}")
endforeach()
# A script element ends at the first "</script" in it, whatever stands around it; the base-85 text holds no "<".
foreach(part script worker)
  string(REPLACE "</script" "<\\/script" ${part} "${${part}}")
endforeach()
string(REPLACE "/*STYLE*/" "${style}" page "${page}")
string(REPLACE "/*WORKER*/" "${worker}" page "${page}")
string(REPLACE "/*WASM*/" "${wasm}" page "${page}")
string(REPLACE "/*SCRIPT*/" "${script}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
