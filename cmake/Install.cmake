include (GNUInstallDirs)

if (NOT APPLE)
    # cmake --install puts the bundles where Linux hosts look for them.
    get_target_property (tarn_vst3_dir TARN_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
    get_target_property (tarn_lv2_dir TARN_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
    set (TARN_VST3_INSTALL_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where cmake --install puts TARN.vst3")
    set (TARN_LV2_INSTALL_DIR "$ENV{HOME}/.lv2" CACHE PATH "Where cmake --install puts TARN.lv2")
    install (DIRECTORY "${tarn_vst3_dir}" DESTINATION "${TARN_VST3_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
    install (DIRECTORY "${tarn_lv2_dir}" DESTINATION "${TARN_LV2_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
endif()
