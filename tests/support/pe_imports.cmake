# The DLLs a PE file imports, from objdump -p's tables: upper case (Windows compares DLL names
# without regard to case, and so do the checks), sorted.
function(pe_imports tables result)
  string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${tables}")
  set(imports "")
  foreach(line IN LISTS import_lines)
    string(REGEX REPLACE "^DLL Name: " "" name "${line}")
    string(TOUPPER "${name}" name)
    list(APPEND imports "${name}")
  endforeach()
  list(SORT imports)
  set(${result} "${imports}" PARENT_SCOPE)
endfunction()
