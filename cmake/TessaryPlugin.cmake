# The plug-in: one shared-code library (our sources plus the framework modules, compiled once)
# and the two format wrappers built on it. The unit tests link the same shared-code library.

juce_add_plugin(Tessary
    COMPANY_NAME "HALVERN"
    PRODUCT_NAME "Tessary"
    VERSION 1.3.6
    PLUGIN_MANUFACTURER_CODE Hlvr
    PLUGIN_CODE Tsry
    DESCRIPTION "Tessary"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Generator
    LV2URI "urn:halvern:tessary"
    FORMATS VST3 LV2
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB_RECURSE TESSARY_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/*.cpp"
    "${PROJECT_SOURCE_DIR}/src/*.h")
target_sources(Tessary PRIVATE ${TESSARY_SOURCES})

target_include_directories(Tessary PUBLIC "${PROJECT_SOURCE_DIR}/src")

target_compile_definitions(Tessary
    PUBLIC
        # Debian's framework headers define the URI from the product name before the generated
        # defines are read; a relative URI makes hosts find no plug-in.
        JucePlugin_LV2URI="urn:halvern:tessary"
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_MODAL_LOOPS_PERMITTED=1)

find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSARY_CURL REQUIRED IMPORTED_TARGET libcurl)
# X11 protocol access of our own: the file clipboard on its own thread and connection, and the
# save window's dialog hints.
pkg_check_modules(TESSARY_XCB REQUIRED IMPORTED_TARGET xcb)

target_link_libraries(Tessary
    PRIVATE
        juce::juce_audio_processors
        juce::juce_cryptography
        juce::juce_gui_extra
    PUBLIC
        PkgConfig::TESSARY_CURL
        PkgConfig::TESSARY_XCB
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# The framework writes every LV2 plug-in as lv2:Plugin; ours is a MIDI plug-in, and a doap:Project
# (the domain of the doap:maintainer and doap:release the framework gives it). Its maintainer has
# no homepage or address, and empty IRIs would resolve against the file itself. The Section
# parameter's range is atom:Float, but the framework prints whole numbers without a decimal point:
# its default and limits are written as floats.
set(TESSARY_LV2_DIR "$<TARGET_FILE_DIR:Tessary_LV2>")
add_custom_command(TARGET Tessary_LV2 POST_BUILD
    COMMAND sed -i
        -e "s/^\\ta lv2:Plugin ;$/\\ta lv2:MIDIPlugin , doap:Project ;/"
        -e "/^\\t\\tfoaf:homepage <> ;$/d"
        -e "/^\\t\\tfoaf:mbox <> ;$/d"
        -e "/^plug:activeSection$/,/\\.$/s/^\\tlv2:\\(default\\|minimum\\|maximum\\) \\(-\\?[0-9][0-9]*\\)[[:space:]]*;$/\\tlv2:\\1 \\2.0 ;/"
        "${TESSARY_LV2_DIR}/dsp.ttl"
    VERBATIM)

set(TESSARY_VST3_BUNDLE "${CMAKE_BINARY_DIR}/Tessary_artefacts/${CMAKE_BUILD_TYPE}/VST3/Tessary.vst3"
    CACHE INTERNAL "")
set(TESSARY_LV2_BUNDLE "${CMAKE_BINARY_DIR}/Tessary_artefacts/${CMAKE_BUILD_TYPE}/LV2/Tessary.lv2"
    CACHE INTERNAL "")

# Short revision identifiers of the plug-in's sources, the maker's kit and the framework, for the
# file drag's trace. Taken when the build is configured.
execute_process(COMMAND git rev-parse --short=7 HEAD
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE TESSARY_PLUGIN_BUILD_ID
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND git log -1 --abbrev=7 --format=%h -- src/kit src/export src/services
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE TESSARY_KIT_BUILD_ID
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
file(SHA1 "${JUCE_MODULES_DIR}/juce_core/system/juce_StandardHeader.h" TESSARY_FRAMEWORK_SOURCE_HASH)
string(SUBSTRING "${TESSARY_FRAMEWORK_SOURCE_HASH}" 0 10 TESSARY_FRAMEWORK_BUILD_ID)

if(NOT TESSARY_PLUGIN_BUILD_ID)
    set(TESSARY_PLUGIN_BUILD_ID "0000000")
endif()

if(NOT TESSARY_KIT_BUILD_ID)
    set(TESSARY_KIT_BUILD_ID "0000000")
endif()

set_source_files_properties("${PROJECT_SOURCE_DIR}/src/export/FileDragController.cpp" PROPERTIES
    COMPILE_DEFINITIONS "HALVERN_PLUGIN_BUILD_ID=\"${TESSARY_PLUGIN_BUILD_ID}\";HALVERN_KIT_BUILD_ID=\"${TESSARY_KIT_BUILD_ID}\";HALVERN_FRAMEWORK_BUILD_ID=\"${TESSARY_FRAMEWORK_BUILD_ID}\"")
