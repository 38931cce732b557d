# The manual pages and the shell completions, with their install rules. Included from the root
# CMakeLists.txt after GNUInstallDirs.
#
# The pages are written in scdoc (docs/man/*.scd) and built into ${CMAKE_BINARY_DIR}/man when
# scdoc is found; without it the build goes on without them (a message says so).

set(QLT_MAN_PAGES qlt.1 qlt-player.1)

find_program(SCDOC scdoc)
if(SCDOC)
  set(QLT_MAN_OUTPUTS "")
  foreach(page ${QLT_MAN_PAGES})
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/docs/man/${page}.scd)
    set(output ${CMAKE_BINARY_DIR}/man/${page})
    # scdoc reads standard input only. The page's date follows SOURCE_DATE_EPOCH where the
    # environment sets it, so a packager's build is reproducible.
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND sh -c "\"$1\" < \"$2\" > \"$3.tmp\" && mv \"$3.tmp\" \"$3\"" sh ${SCDOC} ${source}
              ${output}
      DEPENDS ${source}
      COMMENT "Building the manual page ${page}"
      VERBATIM)
    list(APPEND QLT_MAN_OUTPUTS ${output})
  endforeach()
  add_custom_target(man ALL DEPENDS ${QLT_MAN_OUTPUTS})
  install(FILES ${QLT_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc not found: the manual pages are not built (Debian package scdoc)")
endif()

# Each shell looks a command's completion up by the command's name, so the player gets the
# same file under its own name where the shell goes by file name.
set(QLT_COMPLETIONS_DIR ${CMAKE_CURRENT_SOURCE_DIR}/completions)
foreach(command qlt qlt-player)
  install(FILES ${QLT_COMPLETIONS_DIR}/qlt.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${command})
  install(FILES ${QLT_COMPLETIONS_DIR}/qlt.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d RENAME ${command}.fish)
endforeach()
# zsh reads the #compdef line, which names both programs.
install(FILES ${QLT_COMPLETIONS_DIR}/_qlt DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
