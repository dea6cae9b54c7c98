# Components include only what lies below them. Fails, naming each file and line, when a
# file of the renderers (render-*/), of the laid-out document (document/) or of text
# (text/) includes the layout engine's headers (tavorin/layout/), a file of text includes
# the laid-out document's (tavorin/document/) or one of the document text's (tavorin/text/:
# the document holds its glyphs and needs no shaping), or a component below the C interface
# includes the interface's own headers (tavorin/capi/; tavorin.h, the header hosts use,
# is theirs to include).
#   cmake -DROOT=<source dir> -P cmake/check_layering.cmake

set(faults "")

# forbid(DIR_GLOB PREFIX): no source under the folders DIR_GLOB matches includes PREFIX.
function(forbid dir_glob prefix)
  file(GLOB dirs LIST_DIRECTORIES true ${ROOT}/${dir_glob})
  foreach(dir IN LISTS dirs)
    file(GLOB_RECURSE files ${dir}/*.h ${dir}/*.cpp)
    foreach(file IN LISTS files)
      file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${prefix}")
      file(RELATIVE_PATH name ${ROOT} ${file})
      foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        list(APPEND faults "${name}: ${line}")
      endforeach()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

forbid("render-*" "tavorin/layout/")
forbid("document" "tavorin/layout/")
forbid("text" "tavorin/layout/")
forbid("text" "tavorin/document/")
forbid("document" "tavorin/text/")
foreach(component diagnostics core formatter image box-math text document layout pdf "render-*" signing verify pipeline)
  forbid("${component}" "tavorin/capi/")
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes against the layering (each component includes only what lies below it):\n  ${text}")
endif()
