# Generation of the message classes from the dictionary files.
#
# msglib_generate_dictionary(<output dir> <sources var> <stamp var> <family files>...)
#   One step for the whole dictionary: one generator run checks every family
#   once and writes each family's headers and source and the dictionary's
#   labels and class registry, rewriting only the files whose text changed.
#   It depends on the family files and on the generator; its stamp is what
#   later steps depend on. Sets <sources var> to the sources to compile.
#
# msglib_generate_family(<family file> <output dir> <sources var> TEST
#                        STAMP <dictionary stamp> DICTIONARY <family files>...)
#   A test-only family, checked and generated over the checked dictionary.

set(MSGLIB_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/msggen.py)

# The files that the generator writes for one family.
function(msglib_family_outputs file outdir outvar)
    get_filename_component(family ${file} NAME_WE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(STRINGS ${file} lines REGEX "^message[ \t]")
    set(outputs ${outdir}/${family}/${family}.h ${outdir}/${family}/${family}_classes.cpp)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^message[ \t]+-?[0-9]+[ \t]+([A-Za-z0-9_]+).*$" "\\1" class "${line}")
        list(APPEND outputs ${outdir}/${family}/${class}.h)
    endforeach()
    set(${outvar} ${outputs} PARENT_SCOPE)
endfunction()

function(msglib_generate_dictionary outdir outvar stampvar)
    set(byproducts ${outdir}/msg_dictionary.cpp)
    set(sources ${outdir}/msg_dictionary.cpp)
    foreach(file IN LISTS ARGN)
        get_filename_component(family ${file} NAME_WE)
        msglib_family_outputs(${file} ${outdir} outputs)
        list(APPEND byproducts ${outputs})
        list(APPEND sources ${outdir}/${family}/${family}_classes.cpp)
    endforeach()
    set(stamp ${outdir}/dictionary.stamp)
    add_custom_command(
        OUTPUT ${stamp}
        BYPRODUCTS ${byproducts}
        COMMAND Python3::Interpreter ${MSGLIB_GENERATOR} dictionary --out ${outdir} --stamp ${stamp} ${ARGN}
        DEPENDS ${ARGN} ${MSGLIB_GENERATOR}
        COMMENT "Checking the dictionary and generating its classes"
        VERBATIM)
    set(${outvar} ${stamp} ${sources} PARENT_SCOPE)
    set(${stampvar} ${stamp} PARENT_SCOPE)
endfunction()

function(msglib_generate_family file outdir outvar)
    cmake_parse_arguments(PARSE_ARGV 3 arg "TEST" "STAMP" "DICTIONARY")
    get_filename_component(family ${file} NAME_WE)
    msglib_family_outputs(${file} ${outdir} outputs)
    set(stamp ${outdir}/${family}.stamp)
    set(test_flag "")
    if(arg_TEST)
        set(test_flag --test)
    endif()
    add_custom_command(
        OUTPUT ${stamp}
        BYPRODUCTS ${outputs}
        COMMAND Python3::Interpreter ${MSGLIB_GENERATOR} family --out ${outdir} --family ${file} ${test_flag}
                --source-name ${family}.msgdef --stamp ${stamp} --dictionary ${arg_DICTIONARY}
        DEPENDS ${file} ${arg_STAMP} ${MSGLIB_GENERATOR}
        COMMENT "Generating the message classes of ${family}"
        VERBATIM)
    set(${outvar} ${stamp} ${outdir}/${family}/${family}_classes.cpp PARENT_SCOPE)
endfunction()
