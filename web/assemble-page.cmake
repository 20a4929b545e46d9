# Puts the page together: page.html with its style, its worker's script (the core's JavaScript and
# worker.js, minified as one), the core's WebAssembly and the page's own script, each gzip'd, in base
# 85, and the first script that unpacks them (boot.js, minified), in place of its placeholders. Run
# with -DSCRIPT, -DBOOT, -DWORKER, -DWASM, -DSOURCE, -DOUTPUT.
file(READ ${SOURCE}/page.html page)
file(READ ${SOURCE}/page.css style)
file(READ ${WORKER} worker)
file(READ ${WASM} wasm)
file(READ ${SCRIPT} script)
file(READ ${BOOT} boot)
# The style without its comments, and the page and its style without their indentation: their
# readers find both in web/.
string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" "" style "${style}")
foreach(part page style)
  string(REGEX REPLACE "\n[ ]+" "\n" ${part} "${${part}}")
endforeach()
# A script element ends at the first "</script" in it, whatever stands around it; the base-85 texts
# hold no "<". They go in last, so that nothing scans them for a placeholder.
string(REPLACE "</script" "<\\/script" boot "${boot}")
string(REPLACE "/*STYLE*/" "${style}" page "${page}")
string(REPLACE "/*BOOT*/" "${boot}" page "${page}")
string(REPLACE "/*SCRIPT*/" "${script}" page "${page}")
string(REPLACE "/*WORKER*/" "${worker}" page "${page}")
string(REPLACE "/*WASM*/" "${wasm}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
