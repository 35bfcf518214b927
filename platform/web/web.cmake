# The page: the window program built for the web browser, and build-web/site, the folder a web
# server serves as it is (tools/build-web.sh, tools/serve-web.sh).
#
# The frame loop keeps control as on the desktop; where the desktop processes its window's
# messages, ProcessMessages gives the browser control through Asyncify (PageYield), which
# saves the loop's call stack and rebuilds it when the browser calls back. Only the functions
# that can be on that stack are instrumented (asyncify-stack.txt, wildcards allowed): the
# renderer runs as compiled. Names there that the optimizer has inlined are reported as
# missing and skipped; they stay for builds that do not inline them.
set(ORVANE_ASYNCIFY_STACK ${PROJECT_SOURCE_DIR}/platform/web/asyncify-stack.txt)
target_link_options(orvane PRIVATE
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_ONLY=@${ORVANE_ASYNCIFY_STACK}
  -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency)
set_target_properties(orvane PROPERTIES LINK_DEPENDS ${ORVANE_ASYNCIFY_STACK})

# Both programs go into one site; index.html picks the threaded one where the page is cross-origin
# isolated. The threaded build (tools/build-web.sh builds it in build-web/threads) sets ORVANE_SITE
# to the single-thread build's site.
set(ORVANE_SITE ${CMAKE_BINARY_DIR}/site CACHE PATH "The folder the page is put together in")
if(ORVANE_WEB_THREADS)
  # The frame loop stays on the browser's main thread, which can never wait for a worker to
  # start: a worker begins only once the browser's event loop runs. So the band threads' workers
  # are started with the page, before main: the browser's cores, at most MaxRenderThreads
  # (threads/bands.h), less the main thread.
  set_target_properties(orvane PROPERTIES OUTPUT_NAME orvane-threads)
  target_link_options(orvane PRIVATE -sENVIRONMENT=web,worker
    "-sPTHREAD_POOL_SIZE=Math.min(navigator.hardwareConcurrency,8)-1")
  set(ORVANE_SITE_FILES
    $<TARGET_FILE:orvane> $<TARGET_FILE_DIR:orvane>/orvane-threads.wasm
    $<TARGET_FILE_DIR:orvane>/orvane-threads.worker.js)
  set(ORVANE_SITE_SOURCES)
else()
  target_link_options(orvane PRIVATE -sENVIRONMENT=web)
  set(ORVANE_SITE_FILES $<TARGET_FILE:orvane> $<TARGET_FILE_DIR:orvane>/orvane.wasm)
  set(ORVANE_SITE_SOURCES ${PROJECT_SOURCE_DIR}/platform/web/index.html
    ${PROJECT_SOURCE_DIR}/assets/wall.jpg ${PROJECT_SOURCE_DIR}/assets/height.jpg)
endif()

add_custom_target(orvane_site ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANE_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${ORVANE_SITE_SOURCES} ${ORVANE_SITE_FILES} ${ORVANE_SITE}
  DEPENDS orvane ${ORVANE_SITE_SOURCES}
  COMMENT "The page: ${ORVANE_SITE}"
  VERBATIM)
