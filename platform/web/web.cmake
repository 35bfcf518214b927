# The page: the window program built for the web browser, and build-web/site, the folder a web
# server serves as it is (tools/build-web.sh, tools/serve-web.sh).
#
# The frame loop keeps control as on the desktop; where the desktop processes its window's
# messages, ProcessMessages gives the browser control through Asyncify (emscripten_sleep), which
# saves the loop's call stack and rebuilds it when the browser calls back. Only the functions
# that can be on that stack are instrumented (asyncify-stack.txt, wildcards allowed): the
# renderer runs as compiled. Names there that the optimizer has inlined are reported as
# missing and skipped; they stay for builds that do not inline them.
set(ORVANE_ASYNCIFY_STACK ${PROJECT_SOURCE_DIR}/platform/web/asyncify-stack.txt)
target_link_options(orvane PRIVATE
  -sENVIRONMENT=web -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_ONLY=@${ORVANE_ASYNCIFY_STACK}
  -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency)
set_target_properties(orvane PROPERTIES LINK_DEPENDS ${ORVANE_ASYNCIFY_STACK})

set(ORVANE_SITE ${CMAKE_BINARY_DIR}/site)
add_custom_target(orvane_site ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANE_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${PROJECT_SOURCE_DIR}/platform/web/index.html
    $<TARGET_FILE:orvane> $<TARGET_FILE_DIR:orvane>/orvane.wasm
    ${PROJECT_SOURCE_DIR}/assets/wall.jpg ${PROJECT_SOURCE_DIR}/assets/height.jpg
    ${ORVANE_SITE}
  DEPENDS orvane ${PROJECT_SOURCE_DIR}/platform/web/index.html
  COMMENT "The page: build-web/site"
  VERBATIM)
