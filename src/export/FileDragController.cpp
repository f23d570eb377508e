/*
 * Starts a native drag of a file that is made on demand, passing its URI to the drag function and
 * tracing each step when enabled. beginGesture bumps a gesture counter and rearms the one start it
 * allows, and start uses that start up before any check. A static weak pointer to the running
 * Operation blocks every controller's start until that drag's finished callback clears it. The
 * callback, kept by the native drag, runs onFinished only while this controller's State, its
 * gesture number and the source component still stand.
 */
#include "export/FileDragController.h"

#include "export/FileClipboard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef HALVERN_PLUGIN_BUILD_ID
 // Fallback build identifiers; they appear only in the trace line.
 #define HALVERN_PLUGIN_BUILD_ID "0000000"
#endif
#ifndef HALVERN_KIT_BUILD_ID
 #define HALVERN_KIT_BUILD_ID "0000000"
#endif
#ifndef HALVERN_FRAMEWORK_BUILD_ID
 #define HALVERN_FRAMEWORK_BUILD_ID "0000000000"
#endif

namespace halvern
{

namespace
{

/** Read again for every line, so tracing can be switched on in a running host. */
void trace (const juce::String& label, const juce::String& text)
{
    const auto* value = std::getenv ("HALVERN_MIDI_DRAG_TRACE");

    // Only the exact value "1" turns tracing on; "true" or "10" leave it off.
    if (value == nullptr || std::strcmp (value, "1") != 0)
        return;

    std::fprintf (stderr, "[Halvern MIDI drag] %s: %s\n", label.toRawUTF8(), text.toRawUTF8());
    std::fflush (stderr);
}

bool isReadableFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() <= 0)
        return false;

    // A file that exists and has bytes must still open for reading before it is offered.
    return juce::FileInputStream (file).openedOk();
}

} // namespace

FileDragController::FileDragController (PerformDrag performDragToUse)
    : state (std::make_shared<State>()),
      performDrag (std::move (performDragToUse))
{
    // Our own X11 drag source, not the framework's: see XdndDragSource.
    if (! performDrag)
        performDrag = [] (const juce::StringArray& files, bool, juce::Component*, std::function<void()> finished)
        {
            return FileClipboard::dragUris (files, std::move (finished));
        };
}

FileDragController::~FileDragController()
{
    performDrag = nullptr;
    // Dropping the only strong reference to State makes a pending finished callback's lock fail,
    // so its onFinished is skipped.
    state.reset();
}

void FileDragController::beginGesture()
{
    // A drag started under gesture 3 whose callback arrives after the next press sees 4 here and
    // skips onFinished.
    ++state->gesture;
    state->consumed = false;
}

FileDragController::Result FileDragController::start (juce::Component& source, std::function<juce::File()> makeFile,
                                                      const juce::String& label, std::function<void()> onFinished)
{
    // State starts consumed, so a start before any beginGesture, or a second drag event in the
    // same press, is ignored.
    if (state->consumed)
        return Ignored;

    // Set before the checks, so an ignored, invalid or failed attempt also uses up the gesture.
    state->consumed = true;
    const auto traceLabel = label + " gesture=" + juce::String (state->gesture);

    if (isNativeDragActive())
    {
        trace (traceLabel, "ignored: another native drag is active");
        return Ignored;
    }

    // A missing makeFile yields an empty File, which fails isReadableFile and gives InvalidFile.
    const auto file = makeFile ? makeFile() : juce::File();

    trace (traceLabel, juce::String ("build=plugin:") + HALVERN_PLUGIN_BUILD_ID + ",kit:" + HALVERN_KIT_BUILD_ID
                           + ",juce:" + HALVERN_FRAMEWORK_BUILD_ID + " " + juce::SystemStats::getJUCEVersion()
                           + " peer=" + (source.getPeer() != nullptr ? "present" : "missing")
                           + " file=" + file.getFullPathName() + " bytes=" + juce::String (file.getSize()));

    if (! isReadableFile (file))
    {
        trace (traceLabel, "invalid or unreadable file");
        return InvalidFile;
    }

    const juce::StringArray files { fileArgument (file, true) };
    trace (traceLabel, "argument=" + files[0]);

    const auto* session = std::getenv ("XDG_SESSION_TYPE");
    trace (traceLabel, juce::String ("JUCE_USE_XINPUT=1 encoded_uri=1 allow_move=1 session_hint=")
                           + (session != nullptr ? juce::String (juce::CharPointer_UTF8 (session)) : juce::String ("unknown"))
                           + " (session hint does not identify the process backend)");

    auto operation = std::make_shared<Operation>();
    operation->active = true;
    // Only weak here; once start returns, the finished callback held by the drag is the sole
    // owner, so a dropped callback also ends the block.
    activeOperation_ = operation;

    // The native drag keeps this callback, and with it the only owner of its Operation; everything
    // else it reaches through weak references, since the drag can outlive the controller.
    auto finished = [operation, weakState = std::weak_ptr<State> (state), gesture = state->gesture,
                     weakSource = juce::Component::SafePointer<juce::Component> (&source), traceLabel,
                     onFinished = std::move (onFinished)]
    {
        // Makes a second call of the callback do nothing.
        if (! operation->active)
            return;

        operation->active = false;
        trace (traceLabel, "native operation ended (import outcome unknown)");

        const auto owner = weakState.lock();

        if (owner != nullptr && owner->gesture == gesture && weakSource != nullptr && onFinished)
            onFinished();
    };

    const auto started = performDrag (files, true, &source, std::move (finished));
    trace (traceLabel, started ? "native start=true" : "native start=false");

    if (started)
        return Started;

    // The callback may still be held, so active is cleared here so that later starts are not
    // blocked.
    operation->active = false;
    return StartFailed;
}

bool FileDragController::isNativeDragActive()
{
    const auto running = activeOperation_.lock();
    return running != nullptr && running->active;
}

juce::String FileDragController::fileArgument (const juce::File& file, bool asUri)
{
    return asUri ? FileClipboard::fileUri (file) : file.getFullPathName();
}

juce::String FileDragController::message (Result result, const juce::String& subject)
{
    switch (result)
    {
        case Started:     return subject + " MIDI drag started";
        case InvalidFile: return "Could not create a readable " + subject + " MIDI file.";
        case StartFailed: return "Could not start " + subject + " MIDI drag. Try again or use Save to Disk.";
        case Ignored:     break;
    }

    return {};
}

} // namespace halvern
