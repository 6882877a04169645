# Writes a C++ source that defines the functions of EmbeddedScripts.h from the files
# given as -DOUTPUT=... -DCATALOG=... -DCOMMON=... -DBACKEND=... -DCATALOG_SEED=...
# -DCOMMON_SEED=... Each file becomes a raw string literal.
set(text "// Generated from db/ by tools/portalix-db/Embed.cmake; do not edit.\n")
string(APPEND text "#include \"tools/portalix-db/EmbeddedScripts.h\"\n\nnamespace portalixdb::embedded {\n")
foreach(pair "catalogSchema;${CATALOG}" "commonSchema;${COMMON}" "backendSchema;${BACKEND}"
             "catalogSeed;${CATALOG_SEED}" "commonSeed;${COMMON_SEED}")
  list(GET pair 0 name)
  list(GET pair 1 file)
  file(READ "${file}" content)
  string(FIND "${content}" ")~~~\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw-string delimiter")
  endif()
  string(APPEND text "\nstd::string_view ${name}()\n{\n    static const char text[] = R\"~~~(${content})~~~\";\n")
  string(APPEND text "    return {text, sizeof text - 1};\n}\n")
endforeach()
string(APPEND text "\n}  // namespace portalixdb::embedded\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
file(REMOVE "${OUTPUT}.tmp")
