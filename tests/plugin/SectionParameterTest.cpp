/*
 * Checks the processor's one host parameter, which picks the active section. It covers the
 * parameter's fixed identity and range, and how its steps and value texts follow the loaded
 * project's sections plus a last Auto-Advance step. It also covers how typed text is read back as
 * a value, that setting the parameter only clamps and stores it, and how applying a project keeps
 * or moves the choice. Each test starts from ProcessorFixture, loads a project through startFrom
 * and reaches the parameter through parameter().
 */
#include "ProcessorTestSupport.h"

using namespace ProcessorTestSupport;

namespace
{

using SectionParameter = ProcessorFixture;

TEST_F (SectionParameter, presentsItselfAsTheDiscreteActiveSectionParameter)
{
    // The ID and version hint are reachable only through the ID-bearing base class, so the cast is
    // asserted before they are read.
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&parameter());
    ASSERT_NE (withId, nullptr);
    EXPECT_EQ (withId->getParameterID(), "activeSection");
    EXPECT_EQ (withId->getVersionHint(), 1);
    EXPECT_EQ (parameter().getName (100), "Section");
    EXPECT_EQ (parameter().getLabel(), "");
    EXPECT_EQ (parameter().getDefaultValue(), 0.0f);
    EXPECT_TRUE (parameter().isDiscrete());
    EXPECT_FALSE (parameter().isBoolean());
    EXPECT_TRUE (parameter().isAutomatable());
    EXPECT_FALSE (parameter().isMetaParameter());
    EXPECT_FALSE (parameter().isOrientationInverted());
    EXPECT_EQ (parameter().getCategory(), juce::AudioProcessorParameter::genericParameter);

    // The normalised range stays 0 to 1 with no interval, so the steps come from getNumSteps and
    // not from snapping. The last check compares addresses: the reference handed out is the
    // processor's own sectionParameter range.
    const auto& range = parameter().getNormalisableRange();
    EXPECT_EQ (range.start, 0.0f);
    EXPECT_EQ (range.end, 1.0f);
    EXPECT_EQ (range.interval, 0.0f);
    EXPECT_EQ (range.skew, 1.0f);
    EXPECT_EQ (&range, &processor.sectionParameter->getNormalisableRange());
}

TEST_F (SectionParameter, hasOneStepPerSectionAndALastAutoAdvanceStep)
{
    startFrom (makeProject ({ "Intro", "Verse", "Outro" }));

    // Three sections give four steps, one per section and Auto-Advance last, and a value maps to
    // step round(value × 3).
    EXPECT_EQ (parameter().getNumSteps(), 4);
    EXPECT_EQ (parameter().getAllValueStrings(), juce::StringArray ({ "Intro", "Verse", "Outro", "Auto-Advance" }));

    // Under that rule 0.84 gives 2.52, which rounds to step 3, Auto-Advance, and 1/3 gives exactly
    // step 1.
    const std::pair<float, const char*> texts[] {
        { 0.0f, "Intro" }, { 1.0f / 3.0f, "Verse" }, { 2.0f / 3.0f, "Outro" }, { 1.0f, "Auto-Advance" },
        { 0.6f, "Outro" },      // 1.8 rounds to the third step
        { 0.16f, "Intro" },     // 0.48
        { 0.17f, "Verse" },     // 0.51
        { 0.84f, "Auto-Advance" },
    };

    for (const auto& [value, text] : texts)
        EXPECT_EQ (parameter().getText (value, 2), text) << value;   // the length limit is not applied

    // The steps follow the project.
    startFrom (makeProject ({ "Solo" }));
    // With one section there are two steps, so 0.4 rounds to step 0 and 0.6 to step 1.
    EXPECT_EQ (parameter().getNumSteps(), 2);
    EXPECT_EQ (parameter().getAllValueStrings(), juce::StringArray ({ "Solo", "Auto-Advance" }));
    EXPECT_EQ (parameter().getText (0.4f, 100), "Solo");
    EXPECT_EQ (parameter().getText (0.6f, 100), "Auto-Advance");
}

TEST_F (SectionParameter, readsSectionNamesAutoAdvanceAndNumbersAsValues)
{
    startFrom (makeProject ({ "Intro", "Verse", "Outro" }));

    // Names and Auto-Advance match after trimming and ignoring case. Otherwise a leading integer
    // is read as a 1-based section number, and numbers past the last section, even ones too large
    // for an int, give Auto-Advance. Zero, negatives, empty text or text with no leading number
    // give 0, as "Verse 2" shows.
    const std::pair<const char*, float> texts[] {
        { "Auto-Advance", 1.0f }, { "auto-advance", 1.0f }, { "  AUTO-ADVANCE ", 1.0f },
        { "Intro", 0.0f }, { "VERSE", 1.0f / 3.0f }, { " outro\t", 2.0f / 3.0f },
        { "1", 0.0f }, { "2", 1.0f / 3.0f }, { " 3", 2.0f / 3.0f }, { "+2", 1.0f / 3.0f },
        { "3rd", 2.0f / 3.0f },   // the leading number counts
        { "4", 1.0f }, { "7", 1.0f }, { "99999999999999999999", 1.0f },
        { "0", 0.0f }, { "-2", 0.0f }, { "abc", 0.0f }, { "", 0.0f }, { "Verse 2", 0.0f },
    };

    for (const auto& [text, value] : texts)
        EXPECT_FLOAT_EQ (parameter().getValueForText (text), value) << '"' << text << '"';

    // A name is matched before a number is read.
    startFrom (makeProject ({ "3", "2", "1" }));
    // With names "3", "2", "1" the text "3" picks the first section (0) and "1" the third (2/3);
    // "4" names nothing and, as a number past three sections, gives Auto-Advance.
    EXPECT_FLOAT_EQ (parameter().getValueForText ("3"), 0.0f);
    EXPECT_FLOAT_EQ (parameter().getValueForText ("1"), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (parameter().getValueForText ("4"), 1.0f);
}

TEST_F (SectionParameter, clampsValuesAndChangesNothingElseWhenSet)
{
    startFrom (makeProject ({ "Intro", "Verse" }));
    // The project's JSON is captured first so the test can show that setValue touches no project
    // data.
    const auto before = currentJson (processor);

    // Values below 0 and above 1 clamp to the ends; 1 is the last step, so the processor then
    // reports Auto-Advance selected.
    parameter().setValue (-0.5f);
    EXPECT_EQ (parameter().getValue(), 0.0f);
    parameter().setValue (7.0f);
    EXPECT_EQ (parameter().getValue(), 1.0f);
    EXPECT_TRUE (processor.isAutoAdvanceParameterSelected());

    // Setting the parameter posts no change message and reports no value change back to the host.
    EXPECT_EQ (currentJson (processor), before);
    EXPECT_EQ (deliveredChangeMessages(), 0);
    EXPECT_EQ (host.valueChanges, 0);
}

TEST_F (SectionParameter, keepsAutoAdvanceWhenTheSectionsGrowAndFollowsEveryAppliedProject)
{
    auto project = makeProject ({ "Intro", "Verse", "Outro" });
    // In advanceSections mode the parameter starts on its last step, value 1.
    project.sectionPlaybackMode = Tessary::SectionPlaybackMode::advanceSections;
    startFrom (project);
    EXPECT_EQ (parameter().getValue(), 1.0f);

    // The fourth section is a renamed copy of the first. The value stays 1, so Auto-Advance
    // survives the extra step, and the host is told once that the parameter info changed.
    project.sections.push_back (project.sections.front());
    project.sections.back().name = "Coda";
    ASSERT_TRUE (processor.replaceProject (project, true).wasOk());
    EXPECT_EQ (parameter().getValue(), 1.0f);
    EXPECT_EQ (parameter().getText (parameter().getValue(), 100), "Auto-Advance");
    EXPECT_EQ (parameter().getNumSteps(), 5);
    EXPECT_EQ (host.parameterInfoChanges, 1);

    // In loopSection mode with index 3 of five steps the value becomes 3 / 4 = 0.75, which reads
    // back as "Coda".
    project.sectionPlaybackMode = Tessary::SectionPlaybackMode::loopSection;
    project.activeSectionIndex = 3;
    ASSERT_TRUE (processor.replaceProject (project, true).wasOk());
    EXPECT_FLOAT_EQ (parameter().getValue(), 0.75f);
    EXPECT_EQ (parameter().getText (parameter().getValue(), 100), "Coda");
}

} // namespace
