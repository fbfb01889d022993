# The program's version comes from project(VERSION) alone. It reaches the code through one
# generated header that only src/Common/Version.cpp includes, so a new version rebuilds that one
# file and relinks the programs.

# The plain form the program and tamarune-release accept: up to four digits a part, no leading
# zero, three or four parts.
function(tamarune_check_version version)
    if(NOT version MATCHES "^(0|[1-9][0-9]?[0-9]?[0-9]?)(\\.(0|[1-9][0-9]?[0-9]?[0-9]?))(\\.(0|[1-9][0-9]?[0-9]?[0-9]?))(\\.(0|[1-9][0-9]?[0-9]?[0-9]?))?$")
        message(FATAL_ERROR "The version ${version} is not of the form major.minor.fix.hotfix, "
                            "each part 0 to 9999 without leading zeros")
    endif()
endfunction()

# Writes TamaruneVersionNumbers.h for version into folder.
function(tamarune_write_version_header version folder)
    tamarune_check_version(${version})
    string(REPLACE "." ";" parts "${version}")
    list(APPEND parts 0)
    list(GET parts 0 TAMARUNE_VERSION_MAJOR)
    list(GET parts 1 TAMARUNE_VERSION_MINOR)
    list(GET parts 2 TAMARUNE_VERSION_FIX)
    list(GET parts 3 TAMARUNE_VERSION_HOTFIX)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/TamaruneVersionNumbers.h.in
                   ${folder}/TamaruneVersionNumbers.h @ONLY)
endfunction()

# The full four-part form, as the program prints it.
function(tamarune_full_version version out)
    string(REPLACE "." ";" parts "${version}")
    list(LENGTH parts count)
    if(count EQUAL 3)
        set(version "${version}.0")
    endif()
    set(${out} ${version} PARENT_SCOPE)
endfunction()

tamarune_check_version(${PROJECT_VERSION})
tamarune_full_version(${PROJECT_VERSION} TAMARUNE_FULL_VERSION)
