# Install rules and the CMake package: a client project does
#   find_package(msglib CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE msglib::msglib)
# and includes "eqoption/M_EqStd.h"; msglib::msglib_catalog adds the catalogue
# ("MsgCatalog.h", "MsgCompare.h"), msglib::msglib_json the catalogue and JSON
# ("MsgJson.h"), msglib::msglib_c the C interface ("msglib_c.h", for C and any
# language with a C FFI). Headers go under include/msglib: the call library's
# flat, the framework's in framework/, the generated classes in one folder per
# family, the add-ons' in catalogue/, json/ and capi/. msgtool goes to bin/
# (tools/msgtool).
include(CMakePackageConfigHelpers)

set(MSGLIB_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/msglib)
set(MSGLIB_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/msglib)

install(TARGETS msglib EXPORT msglibTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The call library's client interface; its test seam and internal helpers stay
# out.
install(FILES
    callib/CMsg.h
    callib/CMsgDic.h
    callib/CStream.h
    callib/CString.h
    callib/CValues.h
    callib/callzor.h
    callib/msglib_export.h
    DESTINATION ${MSGLIB_INSTALL_INCLUDEDIR})
# What the class headers include: the bases, the class templates and the field
# tables; the engine and the error texts are the library's own.
install(FILES
    framework/CMsgBase.h
    framework/CMsgBase_Array.h
    framework/CMsgPtrArray.h
    framework/MsgClass.h
    framework/MsgFieldTable.h
    DESTINATION ${MSGLIB_INSTALL_INCLUDEDIR}/framework)
install(DIRECTORY ${MSGLIB_GENERATED}/
    DESTINATION ${MSGLIB_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")

# The catalogue and the JSON add-on, static libraries over the shared one;
# their public headers only (the inner headers are their own).
install(TARGETS msglib_catalog msglib_json EXPORT msglibTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES
    catalogue/MsgCatalog.h
    catalogue/MsgFields.h
    catalogue/MsgCompare.h
    catalogue/MsgPath.h
    DESTINATION ${MSGLIB_INSTALL_INCLUDEDIR}/catalogue)
install(FILES
    json/MsgJson.h
    DESTINATION ${MSGLIB_INSTALL_INCLUDEDIR}/json)

# The C interface: its own shared library (on Windows msglib_c.dll in bin/,
# which needs no other DLL, and its import library libmsglib_c.dll.a in lib/)
# and its C header. The library is an install component of its own,
# msglib_c, which holds what a program that loads it ships, and only that
# (cmake --install <build> --component msglib_c): on Windows msglib_c.dll;
# elsewhere libmsglib_c.so.1 under its unversioned name too, libmsglib_c.so,
# the one that .NET's DllImport("msglib_c") and ctypes look for, and the
# libmsglib.so.0 that it stands on. The import library is Development's.
if(NOT WIN32 AND NOT APPLE)
    # It finds libmsglib beside itself, wherever the prefix is.
    set_target_properties(msglib_c PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
install(TARGETS msglib_c EXPORT msglibTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT msglib_c
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT msglib_c
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
if(NOT WIN32)
    install(TARGETS msglib
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT msglib_c NAMELINK_SKIP)
endif()
install(FILES
    capi/msglib_c.h
    DESTINATION ${MSGLIB_INSTALL_INCLUDEDIR}/capi)

install(EXPORT msglibTargets
    NAMESPACE msglib::
    DESTINATION ${MSGLIB_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/msglibConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/msglibConfig.cmake
    INSTALL_DESTINATION ${MSGLIB_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/msglibConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/msglibConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/msglibConfigVersion.cmake
    DESTINATION ${MSGLIB_INSTALL_CMAKEDIR})
