# Layers the build enforces. src/layers.txt lists them bottom to top with what each may use;
# tamarune_layer() gives a target an include folder holding only those layers (links named after
# them, into src/) and links their libraries, so an include against the order does not compile.

file(STRINGS ${PROJECT_SOURCE_DIR}/src/layers.txt TAMARUNE_LAYER_LINES REGEX "^[A-Za-z]+:")

# The library a layer builds into, or nothing for layers that only hold programs.
function(tamarune_layer_library layer out)
    if(layer STREQUAL "hatchkit" OR layer STREQUAL "tools")
        set(${out} "" PARENT_SCOPE)
    else()
        string(TOLOWER "tamarune_${layer}" library)
        set(${out} ${library} PARENT_SCOPE)
    endif()
endfunction()

function(tamarune_layer_uses layer out)
    foreach(line IN LISTS TAMARUNE_LAYER_LINES)
        string(REGEX MATCH "^([A-Za-z]+):(.*)$" match "${line}")
        if(CMAKE_MATCH_1 STREQUAL layer)
            separate_arguments(uses UNIX_COMMAND "${CMAKE_MATCH_2}")
            set(${out} ${uses} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "Layer ${layer} is not in src/layers.txt")
endfunction()

# tamarune_layer(<target> <layer>): the target's sources may include their own layer and the
# layers it uses, by folder ("Common/IClock.h"), and nothing else of ours.
function(tamarune_layer target layer)
    tamarune_layer_uses(${layer} uses)
    set(include_dir ${PROJECT_BINARY_DIR}/layers/${target})
    file(REMOVE_RECURSE ${include_dir})
    file(MAKE_DIRECTORY ${include_dir})
    set(libraries "")
    foreach(used IN LISTS uses ITEMS ${layer})
        if(NOT used STREQUAL "App" AND NOT used STREQUAL "tools")
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${used} ${include_dir}/${used} SYMBOLIC)
        endif()
        tamarune_layer_library(${used} library)
        if(library AND NOT used STREQUAL layer)
            list(APPEND libraries ${library})
        endif()
    endforeach()
    target_include_directories(${target} PRIVATE ${include_dir})
    if(libraries)
        target_link_libraries(${target} PUBLIC ${libraries})
    endif()
endfunction()
