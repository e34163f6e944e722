# corv_warnings(target): the project's warning set on one target.
function(corv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
  if(CORV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
