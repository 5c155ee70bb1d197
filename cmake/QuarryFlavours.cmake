# The host and the plug-in come in two flavours that differ only in the width of a database
# address: 64 bits (the default host, plug-in quarry64) and 32 bits (quarry-host32, plug-in quarry).
set(QUARRY_FLAVOURS 64 32)

# quarry_flavour_definitions(<target> <64|32> <PUBLIC|PRIVATE|INTERFACE>)
function(quarry_flavour_definitions target bits scope)
    if(bits STREQUAL "64")
        target_compile_definitions(${target} ${scope} __EA64__)
    endif()
endfunction()
