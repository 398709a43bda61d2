# Windows build of the driver DLL: ordinal exports, string table and dialog resources, installer imports.

# mingw's ODBC headers use the Windows base types without declaring them, so every module that
# includes them sees windows.h first.
foreach(lib qrn_driver qrn_sql qrn_table qrn_setup qrn_info qrn_convert qrn_dbase qrn_quorin qrn_platform)
  if(TARGET ${lib})
    target_compile_options(${lib} PRIVATE "SHELL:-include windows.h")
  endif()
endforeach()

function(qrn_win32_driver target)
  set(dir ${PROJECT_SOURCE_DIR}/qrnodbc/resources)
  target_compile_options(${target} PRIVATE "SHELL:-include windows.h")
  # The string table comes from the one shared list through the resource compiler's preprocessor.
  target_sources(${target} PRIVATE ${dir}/QRNODBC.def ${dir}/strings.rc ${dir}/dialogs.rc)
  set_source_files_properties(${dir}/strings.rc PROPERTIES OBJECT_DEPENDS ${dir}/string_table.inc)
  target_link_libraries(${target} PRIVATE odbccp32 user32 kernel32)
  # Nothing in the driver calls the setup entry points; pull them out of their archive by name.
  target_link_options(${target} PRIVATE "LINKER:--undefined=_ConfigDSN@16" "LINKER:--undefined=_dlgSetup@16"
    "LINKER:--undefined=_dlgDirectory@16")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME QRNODBC PREFIX "" SUFFIX ".DLL")
endfunction()
