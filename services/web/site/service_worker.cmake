# Writes the site's service worker: sw.js.in with the build's files, their
# size in all and its version, a hash of those files (names and contents),
# so that a build that changes any of them is a new version and one that
# changes none is not.
#   cmake -DSITE=FOLDER -DFILES=index.html,tarvel.js,... -DTEMPLATE=sw.js.in -P service_worker.cmake
# writes FOLDER/sw.js. The page tests run it again on a copy of the site.
foreach(v SITE FILES TEMPLATE)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "service_worker.cmake: ${v} is not given")
  endif()
endforeach()
string(REPLACE "," ";" FILES "${FILES}")
list(SORT FILES)
set(listing "")
set(names "")
set(SITE_BYTES 0)
foreach(f ${FILES})
  if(NOT EXISTS ${SITE}/${f})
    message(FATAL_ERROR "service_worker.cmake: the site has no ${f}")
  endif()
  file(SHA256 ${SITE}/${f} sum)
  file(SIZE ${SITE}/${f} size)
  math(EXPR SITE_BYTES "${SITE_BYTES} + ${size}")
  string(APPEND listing "${sum}  ${f}\n")
  list(APPEND names "\"${f}\"")
endforeach()
file(SHA256 ${TEMPLATE} sum)
string(APPEND listing "${sum}  sw.js\n")
string(SHA256 hash "${listing}")
string(SUBSTRING ${hash} 0 16 SITE_VERSION)
list(JOIN names ", " joined)
set(SITE_FILES "[${joined}]")
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
