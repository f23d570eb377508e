/*
 * Tests ProjectCodec's text size, the bytes and characters of the multi-line JSON against which
 * the size limit is checked. measureText and validate each report a ProjectTextSize. Both can be
 * given an earlier project and its size to reuse, and after any edit their figures must equal
 * those of toJson's text measured directly. The last test checks that validating against an
 * earlier project reports the same faults, in the same words, as validating from scratch,
 * including at the exact edge of the limit.
 */
#include "ProjectCodecFixtures.h"

#include "core/PerformanceLibrary.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tessary;
using namespace TessaryTest;

namespace
{

/** Bytes and characters of the text itself, the figures every measure must give. */
void expectSizeOfText (const ProjectTextSize& size, const Project& project, const char* what)
{
    // These are the reference figures: the UTF-8 byte count and String length of the full text.
    const auto text = ProjectCodec::toJson (project);
    EXPECT_EQ (size.bytes, text.getNumBytesAsUTF8()) << what;
    EXPECT_EQ (size.characters, (size_t) text.length()) << what;
}

// A named change to a project; the name is printed when an expectation fails.
struct Edit
{
    const char* what;
    std::function<void (Project&)> change;
};

} // namespace

TEST (ProjectTextSize, IsTheSizeOfTheTextWhateverItHolds)
{
    // A Pattern with no notes checks that an empty notes array is measured just as the text writes
    // it.
    auto empty = makeSmallProject();
    empty.sections[0].sequence[0].notes.clear();

    const std::pair<const char*, Project> projects[] = {
        { "the initial project", PerformanceLibrary::makeInitialProject() },
        { "a project with text outside ASCII and escapes", makeFullProject() },
        { "a Pattern without notes", empty },
    };

    for (const auto& [what, project] : projects)
    {
        expectSizeOfText (ProjectCodec::measureText (project), project, what);

        ProjectTextSize size;
        // The null base and base size mean nothing is reused; the size comes back through the last
        // argument.
        ASSERT_TRUE (ProjectCodec::validate (project, nullptr, nullptr, size).wasOk()) << what;
        expectSizeOfText (size, project, what);
    }
}

TEST (ProjectTextSize, ReusingAKnownProjectGivesTheSameSizeAfterAnyEdit)
{
    const auto known = makeFullProject();
    const auto knownSize = ProjectCodec::measureText (known);

    // The edits change one note, a name outside ASCII and a repeat count, insert, remove and swap
    // Patterns and Sections, change the active index or replace the whole project. Each one shifts
    // or replaces text the known size was measured from.
    const Edit edits[] = {
        { "nothing", [] (Project&) {} },
        { "one note longer", [] (Project& p) { p.sections[0].sequence[0].notes[0].durationBeats = 2.0 / 3.0; } },
        { "a name outside ASCII", [] (Project& p) { p.sections[2].sequence[0].name = juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"); } },
        { "a Pattern repeated once", [] (Project& p) { p.sections[0].sequence[0].repeatCount = 1; } },
        { "a Pattern inserted first", [] (Project& p) { p.sections[1].sequence.insert (p.sections[1].sequence.begin(), makePattern ("New")); } },
        { "the first Pattern removed", [] (Project& p) { p.sections[0].sequence.erase (p.sections[0].sequence.begin()); } },
        { "a Section inserted first", [] (Project& p) { p.sections.insert (p.sections.begin(), p.sections[2]); } },
        { "the first Section removed",
          [] (Project& p)
          {
              p.sections.erase (p.sections.begin());
              // After the first section is removed, the index is reset to 0 so it still names a
              // section that exists.
              p.activeSectionIndex = 0;
          } },
        { "a Section renamed", [] (Project& p) { p.sections[1].name = "Renamed \"quoted\""; } },
        { "another Section active", [] (Project& p) { p.activeSectionIndex = 1; } },
        { "Patterns swapped", [] (Project& p) { std::swap (p.sections[0].sequence[0], p.sections[0].sequence[1]); } },
        { "another project", [] (Project& p) { p = PerformanceLibrary::makeInitialProject(); } },
    };

    for (const auto& edit : edits)
    {
        auto project = known;
        edit.change (project);

        expectSizeOfText (ProjectCodec::measureText (project, &known, &knownSize), project, edit.what);

        ProjectTextSize size;
        ASSERT_TRUE (ProjectCodec::validate (project, &known, &knownSize, size).wasOk()) << edit.what;
        expectSizeOfText (size, project, edit.what);
    }
}

TEST (ProjectTextSize, ValidationAgainstAKnownProjectStillFindsEveryFault)
{
    const auto known = makeFullProject();
    const auto knownSize = ProjectCodec::measureText (known);

    // Just under the size limit: a long voice name in the first Pattern.
    auto large = known;
    auto& voiceName = large.sections[0].sequence[0].voices[0].name;
    // Pads the name by exactly the bytes missing up to maxJsonBytes. Each 'v' is one byte, so the
    // text lands at the limit, as the next line asserts.
    voiceName += juce::String::repeatedString ("v", (int) (ProjectCodec::maxJsonBytes - knownSize.bytes));
    ASSERT_EQ (ProjectCodec::toJson (large).getNumBytesAsUTF8(), ProjectCodec::maxJsonBytes);
    // largeSize is itself measured with known as its base, so the limit cases start from a reused
    // measure.
    const auto largeSize = ProjectCodec::measureText (large, &known, &knownSize);

    struct Case
    {
        const char* what;
        const Project& base;
        const ProjectTextSize& baseSize;
        std::function<void (Project&)> change;
        juce::String message;
    };

    // The faults sit in a changed Pattern, in a Pattern moved by an insert and outside any
    // Pattern. The limit is both crossed by one byte and met exactly, and the exact case must
    // pass.
    const Case cases[] = {
        { "a note out of range in a changed Pattern", known, knownSize,
          [] (Project& p) { p.sections[1].sequence[0].notes[0].velocity = 0; },
          "$.sections[1].sequence[0].notes[0].velocity: must be between 1 and 127" },
        { "a repeated id in a Pattern moved by an insert", known, knownSize,
          [] (Project& p)
          {
              // The last Pattern gets a copy of its first note and so a duplicate id. The insert
              // then moves that Pattern to index 1, so the reported path must use the new
              // position.
              auto& sequence = p.sections[2].sequence;
              sequence.back().notes.push_back (sequence.back().notes.front());
              sequence.insert (sequence.begin(), makePattern ("New"));
          },
          "$.sections[2].sequence[1].notes[2].id: must be non-empty and unique" },
        { "an unchanged Pattern, the project broken elsewhere", known, knownSize,
          [] (Project& p) { p.sections[0].name = " Intro"; },
          "$.sections[0].name: must be trimmed, non-empty, and at most 256 bytes" },
        { "one byte over the limit in an unchanged project's other Pattern", large, largeSize,
          [] (Project& p) { p.sections[2].sequence[0].name += "x"; },
          "Project JSON exceeds the 4 MB limit" },
        { "exactly at the limit", large, largeSize, [] (Project&) {}, "ok" },
    };

    for (const auto& c : cases)
    {
        auto project = c.base;
        c.change (project);
        ProjectTextSize size;
        const auto result = ProjectCodec::validate (project, &c.base, &c.baseSize, size);
        EXPECT_EQ (result.wasOk() ? juce::String ("ok") : result.getErrorMessage(), c.message) << c.what;
        // Validating without a base must agree on pass or fail, so reuse neither hides a fault nor
        // invents one.
        EXPECT_EQ (ProjectCodec::validate (project).wasOk(), result.wasOk()) << c.what;
    }
}
