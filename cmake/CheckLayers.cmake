# cmake -DGRAPH=<file written by plumet_write_layer_graph> -P CheckLayers.cmake
#
# Fails (exit code 1) when a library links a layer above its own, names
# another layer's folder above it as an include folder, includes a header
# from such a folder (with quotes or angle brackets), or names no layer at
# all (layer "-" in the graph). The order of the layers
# is the one in PlumetLayers.cmake. Folders are compared normalised; a
# relative folder in the graph is one below the graph file's own.
#
# With -DTABLES=<file>,<file>... (relative to SOURCE_ROOT) it fails too when
# one of those files' layer tables differs from the graph
# (CheckLayerTables.cmake).
cmake_minimum_required(VERSION 3.25)

set(layers base codecs net pluginapi pluginhost model jobs widgets editors windows app)

if(NOT GRAPH OR NOT EXISTS "${GRAPH}")
  message(FATAL_ERROR "CheckLayers: no layer graph given (-DGRAPH=...)")
endif()

function(rank_of layer out)
  list(FIND layers "${layer}" rank)
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# Whether a library of layer `from` may use one of layer `to`.
function(may_use from to out)
  set(ok FALSE)
  if(from STREQUAL "bundle")
    if(to STREQUAL "bundle" OR to STREQUAL "pluginapi")
      set(ok TRUE)
    endif()
  elseif(to STREQUAL "bundle" OR to STREQUAL "-" OR from STREQUAL "pluginapi")
    set(ok FALSE)
  elseif(from STREQUAL to)
    # Windows never link each other: one opens another through the app.
    if(from STREQUAL "base" OR from STREQUAL "widgets" OR from STREQUAL "editors" OR
       from STREQUAL "app")
      set(ok TRUE)
    endif()
  else()
    rank_of(${from} from_rank)
    rank_of(${to} to_rank)
    if(to_rank LESS from_rank)
      set(ok TRUE)
    endif()
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

get_filename_component(graph_file "${GRAPH}" ABSOLUTE)
get_filename_component(graph_dir "${graph_file}" DIRECTORY)

# A folder as the check compares it: absolute, without "." or "..".
function(normal_folder path out)
  cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${graph_dir}" NORMALIZE)
  string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

file(STRINGS "${GRAPH}" lines)
set(problems)
set(folders)
set(library_folders)
foreach(line IN LISTS lines)
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 target)
  list(GET fields 1 layer)
  list(GET fields 2 dir)
  normal_folder("${dir}" dir)
  if(layer STREQUAL "-")
    list(APPEND problems "${target} in ${dir} names no layer (plumet_set_layer)")
    continue()
  endif()
  set(layer_of_${target} ${layer})
  list(APPEND library_folders "${dir}")
  # A folder holds libraries of one layer: the check knows a header's layer
  # by its folder, so a window's header beside an interface of the widget
  # layer could be included from below unseen.
  if(DEFINED folder_layer_${dir})
    if(NOT folder_layer_${dir} STREQUAL layer)
      list(APPEND problems
           "${dir} holds libraries of two layers (${folder_layer_${dir}}, ${layer}: ${target})")
    endif()
  else()
    set(folder_layer_${dir} ${layer})
    list(APPEND folders "${dir}")
  endif()
  # A library's own subfolders (shell/console/ of the shell library) are its
  # folders too.
  list(LENGTH fields count)
  if(count GREATER 4)
    list(GET fields 4 own_includes)
    string(REPLACE "," ";" own_includes "${own_includes}")
    foreach(include IN LISTS own_includes)
      normal_folder("${include}" include)
      if(include MATCHES "^${dir}/" AND NOT DEFINED folder_layer_${include})
        set(folder_layer_${include} ${layer})
        list(APPEND folders "${include}")
        list(APPEND own_folders_${target} "${include}")
      endif()
    endforeach()
  endif()
endforeach()

if(DEFINED TABLES)
  include("${CMAKE_CURRENT_LIST_DIR}/CheckLayerTables.cmake")
  string(REPLACE "," ";" tables "${TABLES}")
  list(REMOVE_DUPLICATES library_folders)
  check_layer_tables(problems "${SOURCE_ROOT}" "${layers};bundle" "${library_folders}" ${tables})
endif()

# Every header of a library folder, by file name.
foreach(dir IN LISTS folders)
  file(GLOB headers RELATIVE "${dir}" "${dir}/*.h")
  foreach(header IN LISTS headers)
    list(APPEND header_${header} "${dir}")
  endforeach()
endforeach()

foreach(line IN LISTS lines)
  string(REPLACE "|" ";" fields "${line}")
  list(LENGTH fields count)
  list(GET fields 0 target)
  list(GET fields 1 layer)
  list(GET fields 2 dir)
  if(layer STREQUAL "-")
    continue()
  endif()
  normal_folder("${dir}" dir)
  set(links "")
  set(includes "")
  set(sources "")
  if(count GREATER 3)
    list(GET fields 3 links)
  endif()
  if(count GREATER 4)
    list(GET fields 4 includes)
  endif()
  if(count GREATER 5)
    list(GET fields 5 sources)
  endif()
  string(REPLACE "," ";" links "${links}")
  string(REPLACE "," ";" includes "${includes}")
  string(REPLACE "," ";" sources "${sources}")

  foreach(link IN LISTS links)
    string(REPLACE ":" ";" parts "${link}")
    list(GET parts 0 name)
    list(GET parts 1 to)
    may_use(${layer} ${to} ok)
    if(NOT ok)
      list(APPEND problems "${target} (${layer}) links ${name} (${to})")
    endif()
  endforeach()

  foreach(include IN LISTS includes)
    normal_folder("${include}" include)
    if(include STREQUAL dir OR include IN_LIST own_folders_${target})
      continue()
    endif()
    if(DEFINED folder_layer_${include})
      may_use(${layer} ${folder_layer_${include}} ok)
      if(NOT ok)
        list(APPEND problems
             "${target} (${layer}) includes from ${include} (${folder_layer_${include}})")
      endif()
    elseif(DEFINED SOURCE_ROOT AND include MATCHES "^${SOURCE_ROOT}/" AND
           NOT include MATCHES "^${dir}/")
      list(APPEND problems "${target} (${layer}) includes from ${include}, no library's folder")
    endif()
  endforeach()

  # The folder's headers too: a library lists only its .cpp files.
  file(GLOB folder_headers "${dir}/*.h")
  list(APPEND sources ${folder_headers})
  foreach(own IN LISTS own_folders_${target})
    file(GLOB folder_headers "${own}/*.h")
    list(APPEND sources ${folder_headers})
  endforeach()
  list(REMOVE_DUPLICATES sources)
  foreach(source IN LISTS sources)
    if(NOT EXISTS "${source}")
      continue()
    endif()
    # Our headers by either spelling: <Color.h> finds the same file as "Color.h".
    file(STRINGS "${source}" included REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    foreach(directive IN LISTS included)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header
                           "${directive}")
      get_filename_component(source_dir "${source}" DIRECTORY)
      if(EXISTS "${source_dir}/${header}")
        continue() # its own folder
      endif()
      # Only a header no allowed folder has is a problem: names may repeat.
      get_filename_component(name "${header}" NAME)
      set(allowed FALSE)
      set(above "")
      foreach(found IN LISTS header_${name})
        # The library's own folders: a window's subfolder is that window.
        if(found STREQUAL dir OR found IN_LIST own_folders_${target})
          set(allowed TRUE)
          break()
        endif()
        may_use(${layer} ${folder_layer_${found}} ok)
        # The library's own folders, its subfolders too, are never above it.
        if(found STREQUAL dir OR found IN_LIST own_folders_${target})
          set(ok TRUE)
        endif()
        if(ok)
          set(allowed TRUE)
        else()
          set(above "${found} (${folder_layer_${found}})")
        endif()
      endforeach()
      if(NOT allowed AND above)
        list(APPEND problems "${source} (${layer}) includes ${header} of ${above}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message("Layering broken: a library uses a layer above its own or names none, or a layer "
          "table differs from the graph.\n  ${text}")
  message(FATAL_ERROR "Layering check failed.")
endif()
list(LENGTH lines checked)
message("Layering: ${checked} libraries link and include downwards only.")
