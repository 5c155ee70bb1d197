# cmake -DMAP=<plugin_layers.cmake> [-DBUILD_DIR=<dir> -DLINKS=<target>] -P CheckPluginLayers.cmake:
# fails when a file of a layer of the plug-in includes a header of a higher layer, or one of the
# plug-in's folders that no layer holds. The map (SOURCE_DIR, LAYERS lowest first, FILES_<layer>)
# comes from the configuration. With LINKS it then builds that target in BUILD_DIR, which links
# every prefix of the layers with --no-undefined (quarry_add_layer_links): that fails when a layer
# calls into one above it, which the includes alone do not show.
include(${MAP})

set(level 0)
foreach(layer ${LAYERS})
    foreach(f ${FILES_${layer}})
        set(level_of_${f} ${level})
        set(layer_of_${f} ${layer})
    endforeach()
    math(EXPR level "${level} + 1")
endforeach()

set(wrong 0)
foreach(layer ${LAYERS})
    foreach(f ${FILES_${layer}})
        file(STRINGS ${SOURCE_DIR}/${f} includes REGEX "^#include \"(plugin|rules|scan|results|ui)/")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
            if(NOT DEFINED level_of_${header})
                message(SEND_ERROR "${f} includes ${header}, which no layer holds")
                math(EXPR wrong "${wrong} + 1")
            elseif(level_of_${header} GREATER level_of_${f})
                message(SEND_ERROR "${f} (layer ${layer}) includes ${header} of the higher layer "
                    "${layer_of_${header}}")
                math(EXPR wrong "${wrong} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()
if(wrong)
    message(FATAL_ERROR "Includes against the order of the plug-in's layers: ${wrong}")
endif()

if(LINKS)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${LINKS}
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "A prefix of the plug-in's layers does not link on its own: a layer "
            "calls into a layer above it (see the undefined references above)")
    endif()
    message(STATUS "Every prefix of the layers ${LAYERS} links on its own")
endif()
