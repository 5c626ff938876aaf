# The plug-in in its formats. Its shared-code target TARN is the one static library of the
# project: the JUCE modules and all of the system's code, linked by every format, the tests and
# the benchmarks (through tarn_core).

if (APPLE)
    set (TARN_FORMATS AU VST3 Standalone)
else()
    set (TARN_FORMATS VST3 LV2 Standalone)
endif()

# These identifiers are stored in users' projects: never change them.
set (TARN_LV2_URI "https://tarn.studio/plugins/tarn")

juce_add_plugin (TARN
    PRODUCT_NAME "TARN"
    COMPANY_NAME "TARN"
    BUNDLE_ID "studio.tarn.plugin"
    PLUGIN_MANUFACTURER_CODE Tarn
    PLUGIN_CODE Trnp
    FORMATS ${TARN_FORMATS}
    LV2URI "${TARN_LV2_URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    VST3_CATEGORIES Fx Tools
    COPY_PLUGIN_AFTER_BUILD FALSE)

juce_generate_juce_header (TARN)

file (GLOB TARN_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/plugin/*.cpp"
    "${PROJECT_SOURCE_DIR}/api/*.cpp"
    "${PROJECT_SOURCE_DIR}/editor/*.cpp")

target_sources (TARN PRIVATE ${TARN_SOURCES})
tarn_warnings (TARN)

target_include_directories (TARN PUBLIC "${PROJECT_SOURCE_DIR}")

target_compile_definitions (TARN PUBLIC
    JUCE_USE_CURL=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    # The Standalone offers JACK (and PipeWire's JACK) beside ALSA; JUCE loads libjack when it runs.
    JUCE_JACK=1
    # Debian's headers fall back to the plug-in's name without it.
    JucePlugin_LV2URI="${TARN_LV2_URI}"
    TARN_DEFAULT_BASE_URL="${TARN_DEFAULT_BASE_URL}"
    TARN_SOURCE_URL="${TARN_SOURCE_URL}")

# Every exchange with the service goes straight through libcurl, on every platform.
find_package (CURL REQUIRED)

target_link_libraries (TARN
    PRIVATE
        CURL::libcurl
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_cryptography
        juce::juce_gui_extra
    PUBLIC
        tarn_juce_settings
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags)

tarn_juce_users (tarn_core TARN)
