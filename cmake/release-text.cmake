# SPDX-License-Identifier: MIT
# wux_release_text(SOURCE DESTINATION TEXT...): a document of the tree as a
# release ships it, with CR LF line ends, as DOS editors, TYPE and Notepad
# expect. The tree's copy is the text itself, readable where it stands, so it
# names the version literally; the build fails when it holds no line with
# each TEXT (the version, the banner as the program prints it) or still
# holds an @NAME@ placeholder, which would reach the user as it stands.
function(wux_release_text source destination)
  file(READ "${CMAKE_SOURCE_DIR}/${source}" text)
  if(text MATCHES "@[A-Za-z_]+@")
    message(FATAL_ERROR "${source} holds the placeholder ${CMAKE_MATCH_0}: write the text itself")
  endif()
  foreach(wanted IN LISTS ARGN)
    string(FIND "${text}" "${wanted}\n" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${source} has no line ending in \"${wanted}\" (cmake/product.cmake)")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${source}")
  file(CONFIGURE OUTPUT "${destination}" CONTENT "${text}" @ONLY NEWLINE_STYLE CRLF)
endfunction()
