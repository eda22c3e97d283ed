# Warnings are errors in our own code; third-party headers come in as
# system includes and stay quiet.
function(certivane_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    -Wmissing-declarations -Wconversion-null -Werror)
endfunction()
