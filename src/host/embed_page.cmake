# Writes a GResource description of every file under PAGE_DIR (prefix /app/kestrova/page)
# and compiles it into the C source OUTPUT. Run with cmake -P after the page build.
get_filename_component(PAGE_DIR "${PAGE_DIR}" ABSOLUTE)
if(NOT EXISTS "${PAGE_DIR}/index.html")
  message(FATAL_ERROR "The page build left no ${PAGE_DIR}/index.html")
endif()

file(GLOB_RECURSE files RELATIVE "${PAGE_DIR}" "${PAGE_DIR}/*")
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/app/kestrova/page\">\n")
foreach(file IN LISTS files)
  string(APPEND xml "    <file>${file}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE "${XML}" "${xml}")

execute_process(
  COMMAND "${GLIB_COMPILE_RESOURCES}" --sourcedir=${PAGE_DIR} --target=${OUTPUT}
          --generate-source --c-name kestrova_page "${XML}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "glib-compile-resources failed on ${XML}")
endif()
