#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace halvern
{

/** Starts a native drag of one prepared file out of a component: at most one start per mouse
    gesture (a press brings many drag events) and one native drag per process at a time. The file
    is made on demand and must be real, readable and not empty before it is offered. With
    HALVERN_MIDI_DRAG_TRACE=1 every step is traced on the standard error stream. Message thread.
*/
class FileDragController
{
public:
    enum Result
    {
        Ignored = 0,
        Started = 1,
        InvalidFile = 2,
        StartFailed = 3
    };

    struct State
    {
        bool consumed = true;
        std::uint64_t gesture = 0;
    };

    struct Operation
    {
        bool active = false;
    };

    using PerformDrag = std::function<bool (const juce::StringArray& files, bool canMove, juce::Component* source,
                                            std::function<void()> finished)>;

    /** An empty function starts the native file drag (FileClipboard::dragUris). */
    explicit FileDragController (PerformDrag performDrag = {});
    ~FileDragController();

    /** A press that may start a drag: allows one start. */
    void beginGesture();

    /** Makes the file and starts its drag, once per gesture; onFinished runs when the drag ends,
        unless a new gesture began meanwhile or the source or this controller is gone. */
    Result start (juce::Component& source, std::function<juce::File()> makeFile, const juce::String& label,
                  std::function<void()> onFinished);

    /** The file as a drag argument: its encoded URI, or its full path. */
    static juce::String fileArgument (const juce::File& file, bool asUri);

    /** The status text of a result; empty for Ignored. */
    static juce::String message (Result result, const juce::String& subject);

    /** True while a drag started here is still being finished by the system: starts are ignored. */
    static bool isNativeDragActive();

private:
    std::shared_ptr<State> state;
    PerformDrag performDrag;

    inline static std::weak_ptr<Operation> activeOperation_;

    JUCE_DECLARE_NON_COPYABLE (FileDragController)
};

} // namespace halvern
