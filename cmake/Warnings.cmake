# The warnings of the project's own code, the same for every target.
set (TARN_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)

# Turns the project's warnings on for the sources the target lists. A target made by JUCE's
# functions also compiles JUCE's module sources, which reach it through the modules it links
# and keep JUCE's own flags. Call this once the target has all its sources.
function (tarn_warnings target)
    get_target_property (sources ${target} SOURCES)
    set_property (SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${TARN_WARNING_FLAGS})
endfunction()
