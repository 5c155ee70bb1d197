# The plug-in is built in layers, each on the ones below it:
#   base     plugin/: state, console, formatters and version, guard, rules path, run end
#   waitbox  ui/: wait box, progress dialog, taskbar progress, update timer, cancel notice,
#            notice sound, host-window finder
#   rules    rules/: rule set compilation
#   scan     scan/: work group, segment scanner, scan jobs
#   results  results/: match list window, match comments
#   options  ui/: options dialog and the resource bundle
#   shell    plugin/: run, descriptor, lifecycle, load time, list icon
# Each folder declares its layers with quarry_plugin_layer; quarry_add_plugin compiles every layer
# for one plug-in, against one SDK, and links the plug-in from them.
set(QUARRY_PLUGIN_LAYERS base waitbox rules scan results options shell)

# quarry_plugin_layer(<layer> [BELOW <layers...>] FILES <files...>): the layer's sources and
# headers (relative to the calling folder) and the layers it builds on. The record is the target
# quarry_layer_<layer>; the layers are compiled only by quarry_add_plugin.
function(quarry_plugin_layer layer)
    cmake_parse_arguments(L "" "" "BELOW;FILES" ${ARGN})
    if(NOT layer IN_LIST QUARRY_PLUGIN_LAYERS)
        message(FATAL_ERROR "${layer} is not a layer of the plug-in (${QUARRY_PLUGIN_LAYERS})")
    endif()
    list(FIND QUARRY_PLUGIN_LAYERS ${layer} level)
    foreach(below ${L_BELOW})
        list(FIND QUARRY_PLUGIN_LAYERS ${below} below_level)
        if(below_level LESS 0 OR NOT below_level LESS level)
            message(FATAL_ERROR "layer ${layer} cannot build on ${below}: only on a layer below it")
        endif()
    endforeach()
    list(TRANSFORM L_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    add_library(quarry_layer_${layer} INTERFACE)
    set_target_properties(quarry_layer_${layer} PROPERTIES
        QUARRY_LAYER_FILES "${L_FILES}" QUARRY_LAYER_BELOW "${L_BELOW}")
endfunction()

# Writes which layer each file of the plug-in belongs to into QUARRY_PLUGIN_LAYER_MAP and checks
# the includes with cmake/CheckPluginLayers.cmake: now, and in the suite (the test plugin_layers)
# after every change of a source. Fails the configuration when a source or header of the
# plug-in's folders belongs to no layer.
set(QUARRY_PLUGIN_LAYER_MAP ${CMAKE_BINARY_DIR}/plugin_layers.cmake)
function(quarry_check_plugin_layers)
    set(map "set(SOURCE_DIR ${CMAKE_SOURCE_DIR})\nset(LAYERS ${QUARRY_PLUGIN_LAYERS})\n")
    set(listed)
    foreach(layer ${QUARRY_PLUGIN_LAYERS})
        get_property(files TARGET quarry_layer_${layer} PROPERTY QUARRY_LAYER_FILES)
        list(TRANSFORM files REPLACE "^${CMAKE_SOURCE_DIR}/" "")
        list(FILTER files INCLUDE REGEX "\\.[ch]pp$")
        string(APPEND map "set(FILES_${layer} ${files})\n")
        list(APPEND listed ${files})
    endforeach()
    file(WRITE ${QUARRY_PLUGIN_LAYER_MAP} "${map}")

    set(patterns)
    foreach(folder plugin rules scan results ui)
        list(APPEND patterns ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.hpp)
    endforeach()
    file(GLOB all_files RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${patterns})
    foreach(f ${all_files})
        if(NOT f IN_LIST listed)
            message(FATAL_ERROR "${f} belongs to no layer of the plug-in: add it to its folder's layer")
        endif()
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -DMAP=${QUARRY_PLUGIN_LAYER_MAP}
        -P ${CMAKE_SOURCE_DIR}/cmake/CheckPluginLayers.cmake RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "The plug-in's layers are not in order (see above)")
    endif()
endfunction()

# quarry_add_plugin(<target> <64|32> DIRECTORY <dir> [FAULT_INJECTION] [PUBLISHED_SDK]): the
# loadable plug-in <dir>/quarry64.so (64) or <dir>/quarry.so (32). FAULT_INJECTION compiles the
# fault points of platform/fault_injection.h into it and its engine; PUBLISHED_SDK compiles it
# against the host's published SDK (QUARRY_HOST_SDK) instead of sdk/ and our kernel. The layers
# become the object libraries <target>_<layer>; <target>_objects gives a test all of them, the
# engine and their include paths.
function(quarry_add_plugin target bits)
    cmake_parse_arguments(P "FAULT_INJECTION;PUBLISHED_SDK" "DIRECTORY" "" ${ARGN})
    if(P_PUBLISHED_SDK)
        set(sdk hostsdk_published)
    else()
        set(sdk hostsdk${bits} hostkernel${bits})
    endif()
    if(P_FAULT_INJECTION)
        set(engine yara_engine_fault_points quarry_fault_points)
    else()
        set(engine yara_engine)
    endif()

    set(layer_objects)
    foreach(layer ${QUARRY_PLUGIN_LAYERS})
        get_property(files TARGET quarry_layer_${layer} PROPERTY QUARRY_LAYER_FILES)
        get_property(below TARGET quarry_layer_${layer} PROPERTY QUARRY_LAYER_BELOW)
        set(objects ${target}_${layer})
        add_library(${objects} OBJECT ${files})
        # The resource bundle is stored uncompressed in resource format 1.
        set_target_properties(${objects} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON
            AUTORCC_OPTIONS "--format-version;1;--no-compress"
            CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
        # The forms' headers, for the layers above and the tests.
        target_include_directories(${objects} PUBLIC ${CMAKE_SOURCE_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/${objects}_autogen/include)
        target_compile_definitions(${objects} PUBLIC QT_NO_KEYWORDS)
        list(TRANSFORM below PREPEND ${target}_)
        target_link_libraries(${objects} PUBLIC ${below} ${sdk} ${engine} quarry_platform Qt6::Widgets Qt6::DBus)
        if(P_FAULT_INJECTION)
            target_compile_definitions(${objects} PRIVATE QUARRY_FAULT_INJECTION)
        endif()
        if(P_PUBLISHED_SDK)
            target_include_directories(${objects} BEFORE PRIVATE ${QUARRY_SDK_FORWARDERS})
            target_compile_options(${objects} PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/sdk/published_sdk.hpp")
        endif()
        list(APPEND layer_objects ${objects})
    endforeach()

    add_library(${target}_objects INTERFACE)
    target_link_libraries(${target}_objects INTERFACE ${layer_objects} ${engine})
    foreach(objects ${layer_objects} ${engine})
        target_sources(${target}_objects INTERFACE $<TARGET_OBJECTS:${objects}>)
    endforeach()

    if(bits STREQUAL "64")
        set(name quarry64)
    else()
        set(name quarry)
    endif()
    # Our kernels beside the hosts, and nothing else, on the plug-in's search path.
    file(RELATIVE_PATH to_bin ${P_DIRECTORY} ${QUARRY_BIN_DIR})
    set(exports ${CMAKE_SOURCE_DIR}/plugin/exports.map)
    add_library(${target} MODULE)
    # Object libraries pass their objects only to a target that links them directly.
    target_link_libraries(${target} PRIVATE ${layer_objects} ${engine})
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined
        -Wl,--version-script,${exports})
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${P_DIRECTORY} LINK_DEPENDS ${exports}
        BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN/${to_bin}")
    add_dependencies(${target} quarry_rule_library)
endfunction()

# quarry_add_layer_links(<target>): for each layer of the plug-in <target> below the shell, a
# shared library <target>_up_to_<layer> of that layer and every layer under it, linked with
# --no-undefined against only what lies outside the plug-in (the host kernel, the engine, the
# platform and Qt). A call from a layer into one above it is then an undefined reference. They
# are built by the target <target>_layer_links, which the test plugin_layers builds.
function(quarry_add_layer_links target)
    set(prefix)
    set(links)
    foreach(layer ${QUARRY_PLUGIN_LAYERS})
        if(layer STREQUAL "shell")
            break()
        endif()
        list(APPEND prefix ${target}_${layer})
        set(link ${target}_up_to_${layer})
        add_library(${link} SHARED EXCLUDE_FROM_ALL)
        # Each layer's objects come from linking it directly; what lies below the layers comes
        # with them.
        target_link_libraries(${link} PRIVATE ${prefix} yara_engine)
        target_link_options(${link} PRIVATE -Wl,--no-undefined)
        set_target_properties(${link} PROPERTIES LIBRARY_OUTPUT_DIRECTORY
            ${CMAKE_BINARY_DIR}/layer-links)
        list(APPEND links ${link})
    endforeach()
    add_custom_target(${target}_layer_links DEPENDS ${links})
endfunction()
