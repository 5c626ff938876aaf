find_package (JUCE CONFIG REQUIRED)

# How every program of the project configures the JUCE modules it compiles. Whether juce::URL
# goes through libcurl is each program's own choice, made where it links curl or not.
add_library (tarn_juce_settings INTERFACE)
target_compile_definitions (tarn_juce_settings INTERFACE
    # Debian's JUCE leaves FLAC and Ogg Vorbis to system libraries; only WAV is needed.
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    # No web view, so no WebKit.
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # The tests pump the message loop.
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# An interface target for the users of a static library that compiles JUCE modules: they see the
# same module headers and configuration as the library itself, and link its compiled modules
# instead of compiling them again.
function (tarn_juce_users users library)
    add_library (${users} INTERFACE)
    target_link_libraries (${users} INTERFACE ${library})
    target_include_directories (${users} INTERFACE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions (${users} INTERFACE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
endfunction()
