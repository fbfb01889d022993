# The program's version comes from project(VERSION) alone. It reaches the code through one
# generated header that only src/Common/Version.cpp includes, so a new version rebuilds that one
# file and relinks the programs.

# The plain form the program and tamarune-release accept: three or four numbers, each of up to
# four digits without a leading zero.
function(tamarune_check_version version)
    if(NOT version MATCHES "^(0|[1-9][0-9]?[0-9]?[0-9]?)(\\.(0|[1-9][0-9]?[0-9]?[0-9]?))(\\.(0|[1-9][0-9]?[0-9]?[0-9]?))(\\.(0|[1-9][0-9]?[0-9]?[0-9]?))?$")
        message(FATAL_ERROR "The version ${version} is not of the form major.minor.fix.hotfix, "
                            "each number from 0 to 9999 without leading zeros")
    endif()
endfunction()

# Writes TamaruneVersionNumbers.h for version into folder.
function(tamarune_write_version_header version folder)
    tamarune_check_version(${version})
    string(REPLACE "." ";" numbers "${version}")
    # A three-number version has hotfix 0.
    list(APPEND numbers 0)
    list(GET numbers 0 TAMARUNE_VERSION_MAJOR)
    list(GET numbers 1 TAMARUNE_VERSION_MINOR)
    list(GET numbers 2 TAMARUNE_VERSION_FIX)
    list(GET numbers 3 TAMARUNE_VERSION_HOTFIX)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/TamaruneVersionNumbers.h.in
                   ${folder}/TamaruneVersionNumbers.h @ONLY)
endfunction()

# The full four-number form, as the program prints it.
function(tamarune_full_version version out)
    string(REPLACE "." ";" numbers "${version}")
    list(LENGTH numbers count)
    if(count EQUAL 3)
        set(version "${version}.0")
    endif()
    set(${out} ${version} PARENT_SCOPE)
endfunction()

tamarune_check_version(${PROJECT_VERSION})
tamarune_full_version(${PROJECT_VERSION} TAMARUNE_FULL_VERSION)
