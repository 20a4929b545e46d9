# Puts the page together: page.html with its style, the core (JavaScript holding the WebAssembly)
# and the page's own script in place of its three placeholders. Run with -DCORE, -DSOURCE, -DOUTPUT.
file(READ ${SOURCE}/page.html page)
file(READ ${SOURCE}/page.css style)
file(READ ${CORE} core)
file(READ ${SOURCE}/page.js script)
# A script element ends at the first "</script" in it, whatever stands around it.
foreach(part core script)
  string(REPLACE "</script" "<\\/script" ${part} "${${part}}")
endforeach()
string(REPLACE "/*STYLE*/" "${style}" page "${page}")
string(REPLACE "/*CORE*/" "${core}" page "${page}")
string(REPLACE "/*SCRIPT*/" "${script}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
