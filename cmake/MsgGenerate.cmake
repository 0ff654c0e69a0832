# Generation of the message classes from the dictionary files.
#
# msglib_generate_dictionary(<output dir> <sources var> <stamp var> <family files>...)
#   Two steps for the whole dictionary. The check step checks every family
#   once, printing each error once, and writes only a small stamp: a bad
#   dictionary fails there, and ninja's FAILED line names that stamp alone
#   rather than the ~1,200 generated files, so the errors are what the build
#   prints last. The generation step, after it, writes each family's headers
#   and source and the dictionary's labels and class registry, rewriting only
#   the files whose text changed. Both depend on the family files and on the
#   generator; the generation's stamp is what later steps depend on. Sets
#   <sources var> to the library's sources to compile, and
#   MSGLIB_CATALOG_SOURCE to the catalogue of every class, which the add-ons
#   beside the library compile.
#
# msglib_generate_family(<family file> <output dir> <sources var> TEST
#                        STAMP <dictionary stamp> DICTIONARY <family files>...)
#   A test-only family, checked and generated over the checked dictionary.

set(MSGLIB_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/msggen.py)

# The files that the generator writes for the families, as the generator
# lists them, so that only it reads the file format. An added message
# reconfigures. The listing passes over a bad line rather than failing the
# configuration, which would wrap the error in CMake's own text: the build's
# check step then reports it in the same form, and in the same place, as every
# other error of the dictionary.
function(msglib_family_outputs outdir outvar sourcesvar)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN} ${MSGLIB_GENERATOR})
    execute_process(
        COMMAND ${Python3_EXECUTABLE} ${MSGLIB_GENERATOR} outputs ${ARGN}
        OUTPUT_VARIABLE listing
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "msggen.py could not list the outputs of the dictionary files (its error is above)")
    endif()
    string(STRIP "${listing}" listing)
    string(REPLACE "\n" ";" outputs "${listing}")
    list(TRANSFORM outputs PREPEND ${outdir}/)
    set(sources ${outputs})
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    set(${outvar} ${outputs} PARENT_SCOPE)
    set(${sourcesvar} ${sources} PARENT_SCOPE)
endfunction()

function(msglib_generate_dictionary outdir outvar stampvar)
    msglib_family_outputs(${outdir} outputs sources ${ARGN})
    set(checked ${outdir}/dictionary.checked)
    add_custom_command(
        OUTPUT ${checked}
        COMMAND Python3::Interpreter ${MSGLIB_GENERATOR} check --stamp ${checked} ${ARGN}
        DEPENDS ${ARGN} ${MSGLIB_GENERATOR}
        COMMENT "Checking the dictionary"
        VERBATIM)
    # The generation checks again (some hundredths of a second), so that it
    # never writes the classes of a bad dictionary; after the check step it
    # cannot fail, so each error is printed once.
    set(stamp ${outdir}/dictionary.stamp)
    add_custom_command(
        OUTPUT ${stamp}
        BYPRODUCTS ${outdir}/msg_dictionary.cpp ${outdir}/msg_catalog.cpp ${outputs}
        COMMAND Python3::Interpreter ${MSGLIB_GENERATOR} dictionary --out ${outdir} --stamp ${stamp} ${ARGN}
        DEPENDS ${checked} ${ARGN} ${MSGLIB_GENERATOR}
        COMMENT "Generating the classes of the dictionary"
        VERBATIM)
    set(${outvar} ${stamp} ${outdir}/msg_dictionary.cpp ${sources} PARENT_SCOPE)
    set(${stampvar} ${stamp} PARENT_SCOPE)
    # The catalogue of every class, which the add-ons beside the library
    # compile.
    set(MSGLIB_CATALOG_SOURCE ${outdir}/msg_catalog.cpp PARENT_SCOPE)
endfunction()

function(msglib_generate_family file outdir outvar)
    cmake_parse_arguments(PARSE_ARGV 3 arg "TEST" "STAMP" "DICTIONARY")
    get_filename_component(family ${file} NAME_WE)
    msglib_family_outputs(${outdir} outputs sources ${file})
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
    set(${outvar} ${stamp} ${sources} PARENT_SCOPE)
endfunction()
