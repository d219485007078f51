# Compiles a target's sources in batches: one translation unit includes several of them, so the
# headers, templates and inline code they share are parsed and generated once per batch instead of
# once per file. A clean build does about a third of the work.
#
# CMake's own unity build names the sources by absolute path, which differs in every clone and so
# defeats the compiler cache between clones; these batch files name them relative to themselves.
#
# A file that cannot share a translation unit (a file-local name that clashes with another file's)
# is left out with the SKIP_UNITY_BUILD_INCLUSION source property; so are files with compile
# definitions or options of their own, and generated files.
option(KOVANE_UNITY_BUILD "Compile the sources in batches (faster clean builds)" ON)
set(KOVANE_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")

# Names that many files define for themselves by convention (a file's log target, a command file's
# table of commands) get a name of their own per file inside a batch. No header uses them.
set(KOVANE_UNITY_FILE_LOCAL_NAMES kTarget kCommands)

# kovane_unity_build(<target> [BATCH <size>]): call in the folder that made the target.
function(kovane_unity_build target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BATCH" "")
  if(NOT KOVANE_UNITY_BUILD)
    return()
  endif()
  set(batch ${KOVANE_UNITY_BATCH_SIZE})
  if(arg_BATCH)
    set(batch ${arg_BATCH})
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})

  set(members)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${source_dir}/${source})
    endif()
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    get_source_file_property(generated ${source} GENERATED)
    if(skip OR definitions OR options OR generated)
      continue()
    endif()
    list(APPEND members ${source})
  endforeach()
  list(SORT members)

  # Batches never cross a folder, so a file added to one folder regroups only that folder's files.
  set(folders)
  foreach(source IN LISTS members)
    get_filename_component(folder ${source} DIRECTORY)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)

  set(batches)
  set(index 0)
  foreach(folder IN LISTS folders)
    set(group_members)
    foreach(source IN LISTS members)
      get_filename_component(source_folder ${source} DIRECTORY)
      if(source_folder STREQUAL folder)
        list(APPEND group_members ${source})
      endif()
    endforeach()
    # The folder's files split evenly: nine files in batches of eight make five and four.
    list(LENGTH group_members count)
    math(EXPR parts "(${count} + ${batch} - 1) / ${batch}")
    set(start 0)
    foreach(part RANGE 1 ${parts})
      math(EXPR end "${count} * ${part} / ${parts}")
      math(EXPR length "${end} - ${start}")
      list(SUBLIST group_members ${start} ${length} group)
      set(content "// Generated: a batch of ${target}'s sources compiled as one unit.\n")
      set(number 0)
      foreach(source IN LISTS group)
        file(RELATIVE_PATH relative ${unity_dir} ${source})
        foreach(name IN LISTS KOVANE_UNITY_FILE_LOCAL_NAMES)
          string(APPEND content "#define ${name} ${name}_${number}\n")
        endforeach()
        string(APPEND content "#include \"${relative}\"\n")
        foreach(name IN LISTS KOVANE_UNITY_FILE_LOCAL_NAMES)
          string(APPEND content "#undef ${name}\n")
        endforeach()
        math(EXPR number "${number} + 1")
      endforeach()
      set(file ${unity_dir}/batch_${index}.cpp)
      # Written only when it changes, so configuring again rebuilds nothing.
      file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
      list(APPEND batches ${file})
      math(EXPR index "${index} + 1")
      set(start ${end})
    endforeach()
  endforeach()

  if(members)
    set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batches})
  endif()
endfunction()
