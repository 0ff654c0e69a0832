# Generation of the message classes from the dictionary files.
#
# msglib_generate_family(<family file> <output dir> <out var>
#                        [LOWER <family files of lower subsystems>...])
#   One step per family: it depends on the family file, the lower families'
#   files (for their classes and labels) and the generator, and rewrites only
#   the outputs whose text changed. Sets <out var> to the family's source.
#
# msglib_generate_index(<output dir> <out var> <family files>...)
#   The dictionary's label table and the lists of every type and header.

set(MSGLIB_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/msggen.py)

function(msglib_generate_family file outdir outvar)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "LOWER")
    get_filename_component(family ${file} NAME_WE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(STRINGS ${file} lines REGEX "^message[ \t]")
    set(outputs ${outdir}/${family}/${family}.h ${outdir}/${family}/${family}_types.def
                ${outdir}/${family}/${family}_classes.cpp)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^message[ \t]+-?[0-9]+[ \t]+([A-Za-z0-9_]+).*$" "\\1" class "${line}")
        list(APPEND outputs ${outdir}/${family}/${class}.h)
    endforeach()
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND Python3::Interpreter ${MSGLIB_GENERATOR} family --out ${outdir} --family ${file}
                --source-name ${family}.msgdef --lower ${arg_LOWER}
        DEPENDS ${file} ${arg_LOWER} ${MSGLIB_GENERATOR}
        COMMENT "Generating the message classes of ${family}"
        VERBATIM)
    set(${outvar} ${outdir}/${family}/${family}_classes.cpp PARENT_SCOPE)
endfunction()

function(msglib_generate_index outdir outvar)
    add_custom_command(
        OUTPUT ${outdir}/msgdic_data.cpp ${outdir}/all_types.def ${outdir}/all_messages.h
        COMMAND Python3::Interpreter ${MSGLIB_GENERATOR} index --out ${outdir} ${ARGN}
        DEPENDS ${ARGN} ${MSGLIB_GENERATOR}
        COMMENT "Generating the dictionary index"
        VERBATIM)
    set(${outvar} ${outdir}/msgdic_data.cpp PARENT_SCOPE)
endfunction()
