# SPDX-License-Identifier: MIT
# Compiles a target's files a few to one unity file: alone, each file parses
# the standard library, Qt or GoogleTest and emits its own copy of every
# template it uses; the layers of src/ took half the CPU time as unity files
# that they took file by file, and ten test files twice as long alone as in
# one unity file. A unity file names its files by their path below an include
# folder of the target, so it reads the same in every clone and ccache finds
# it compiled by another (CMake's own unity files name the absolute path).
# Files that define the same name in their anonymous namespaces (each its own
# Bytes(), say) need different groups: UNITY_GROUP starts the next one; a
# group of more than eight files is split, so both cores have work.
# -DKESTRIN_UNITY=OFF compiles each file alone, which shows a file that does
# not include what it uses.
#   kestrin_unity_sources(TARGET FOLDER SOURCE... [UNITY_GROUP SOURCE...]...)
# FOLDER is how the target's includes name the folder of the sources (port,
# ui, cli/...).
option(KESTRIN_UNITY "Compile the files of each target a few to one unity file" ON)

function(kestrin_unity_sources target folder)
    set(sources)
    set(units)
    set(unit)
    set(count 0)
    set(group 0)
    foreach(source IN LISTS ARGN ITEMS UNITY_GROUP)
        if(source STREQUAL UNITY_GROUP OR count EQUAL 8)
            if(count GREATER 0)
                math(EXPR group "${group} + 1")
                set(unity ${CMAKE_CURRENT_BINARY_DIR}/${target}-${group}.cpp)
                file(CONFIGURE OUTPUT ${unity} CONTENT "${unit}" @ONLY)
                list(APPEND units ${unity})
            endif()
            set(unit)
            set(count 0)
        endif()
        if(NOT source STREQUAL UNITY_GROUP)
            list(APPEND sources ${source})
            string(APPEND unit "#include \"${folder}/${source}\"\n")
            math(EXPR count "${count} + 1")
        endif()
    endforeach()
    if(KESTRIN_UNITY)
        set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
        target_sources(${target} PRIVATE ${units} ${sources})
    else()
        target_sources(${target} PRIVATE ${sources})
    endif()
endfunction()
