# qlt_embed(TARGET SYMBOL FILE): compiles FILE's bytes into TARGET as SYMBOL (and SYMBOL_size),
# regenerated whenever FILE changes.
set(QLT_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)
function(qlt_embed target symbol file)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${QLT_EMBED_SCRIPT}
    DEPENDS ${file} ${QLT_EMBED_SCRIPT}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
