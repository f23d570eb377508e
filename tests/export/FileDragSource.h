#pragma once

#include "export/FileDragController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace TessaryTest
{

/** A component that starts the file drag controller's drag as the editor's drag button does, and
    counts what the controller asked and told it. */
class FileDragSource : public juce::Component
{
public:
    explicit FileDragSource (juce::File fileToDrag) : file (std::move (fileToDrag)) {}

    void mouseDown (const juce::MouseEvent&) override { controller.beginGesture(); }

    void mouseDrag (const juce::MouseEvent&) override
    {
        results.push_back (controller.start (*this, [this] { ++filesMade; return file; }, "Tessary 1.3.6",
                                             [this] { ++finished; }));
    }

    halvern::FileDragController controller;
    juce::File file;
    std::vector<halvern::FileDragController::Result> results;
    int filesMade = 0, finished = 0;
};

} // namespace TessaryTest
