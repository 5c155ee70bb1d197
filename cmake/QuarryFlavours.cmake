# The host and the plug-in come in two flavours that differ only in the width of a database
# address: 64 bits (the default host, plug-in quarry64) and 32 bits (quarry-host32, plug-in quarry).
set(QUARRY_FLAVOURS 64 32)

# quarry_plugin_sources(<files...>): adds plug-in sources (relative to the calling folder).
function(quarry_plugin_sources)
    foreach(f ${ARGN})
        get_filename_component(abs ${f} ABSOLUTE)
        set_property(GLOBAL APPEND PROPERTY QUARRY_PLUGIN_SOURCES ${abs})
    endforeach()
endfunction()

# quarry_flavour_definitions(<target> <64|32> <PUBLIC|PRIVATE|INTERFACE>)
function(quarry_flavour_definitions target bits scope)
    if(bits STREQUAL "64")
        target_compile_definitions(${target} ${scope} __EA64__)
    endif()
endfunction()
