# Files compiled into the binaries and found by name at run time
# (platform/Resources.h). A resource is a file resources/<TYPE>/<NAME>.<ext>;
# its type and name are the folder's and the file's name in upper case.
#
#   kivo_embed_resources(<target> <folder> <function> [<generated file>...])
# compiles every file of <folder>/*/ and the generated files (named the same
# way by their own folder and name) into <target> and defines
# `const TResourceTable& kivo::<function>()` listing them.
function(kivo_embed_resources target folder function)
    file(GLOB files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${folder}/*/*)
    list(SORT files)
    list(APPEND files ${ARGN})
    set(output ${CMAKE_BINARY_DIR}/generated/${function}.cpp)
    set(script ${CMAKE_SOURCE_DIR}/tools/embed_resources.cmake)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DFUNCTION=${function}
                "-DFILES=${files}" -P ${script}
        DEPENDS ${files} ${script}
        COMMENT "Embedding the resources of ${folder}"
        VERBATIM)
    # The target may live in another folder: a target of this folder makes the
    # file before it is compiled.
    add_custom_target(${function}Source DEPENDS ${output})
    add_dependencies(${target} ${function}Source)
    target_sources(${target} PRIVATE ${output})
endfunction()

# The extra glyphs of the text: BITMAP "EXFONT", made from the text grid
# resources/exfont.txt by a tool of tools/exfont.
set(KIVO_EXFONT_BMP ${CMAKE_BINARY_DIR}/generated/resources/BITMAP/EXFONT.bmp)
add_executable(kivo_make_exfont ${CMAKE_SOURCE_DIR}/tools/exfont/MakeExFont.cpp)
target_link_libraries(kivo_make_exfont PRIVATE kivo_warnings)
add_custom_command(
    OUTPUT ${KIVO_EXFONT_BMP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/resources/BITMAP
    COMMAND kivo_make_exfont ${CMAKE_SOURCE_DIR}/resources/exfont.txt ${KIVO_EXFONT_BMP}
    DEPENDS kivo_make_exfont ${CMAKE_SOURCE_DIR}/resources/exfont.txt
    COMMENT "Making the EXFONT bitmap from resources/exfont.txt"
    VERBATIM)

# The player's own resources live in the platform library beside the lookup.
kivo_embed_resources(kivo_platform ${CMAKE_SOURCE_DIR}/resources ProgramResources ${KIVO_EXFONT_BMP})

# The tests' resources join the test-support library once it exists.
function(kivo_embed_test_resources)
    if(TARGET kivo_test_support)
        kivo_embed_resources(kivo_test_support ${CMAKE_SOURCE_DIR}/tests/resources TestResources)
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kivo_embed_test_resources)
