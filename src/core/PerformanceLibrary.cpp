/*
 * Builds the factory library of Patterns from constant row tables, and the first project, which
 * starts from one of those Patterns. Each NoteSpec row becomes a NoteEvent through appendNotes.
 * makePerformance sets up the voices and appends a table. Per-Pattern steps after that rename
 * voices, add pedal holds, set modifiers or give chosen notes a chance. The three longest piano
 * Patterns first generate their bars from bass-degree tables and then append their authored rows.
 * Note and pedal ids, and the numbers setChance uses, all come from append order, so the order of
 * these calls inside buildLibrary decides every id. buildLibrary runs only once, through the
 * static in factoryPerformances, and makeInitialProject takes its Pattern from that shared list.
 */
#include "PerformanceLibrary.h"

#include <initializer_list>
#include <iterator>
#include <utility>

namespace Tessary::PerformanceLibrary
{
namespace
{

/** One authored note; the fields the row leaves out keep the NoteEvent defaults. */
struct NoteSpec
{
    // Beat offset from the start of the Pattern. Tables are listed mostly by start, but not
    // always: ancientMachine lists its last five rows after rows that start later. Note numbers
    // therefore follow table order, not time.
    double startBeat;
    // Length in beats. It may run past the next row's start so that notes overlap. In
    // cascadingThirds, each 0.9-beat note starts half a beat after the one before and rings over
    // it.
    double durationBeats;
    // Compared against the voice ids set by makePerformance or nameVoices, which count from 0. A
    // row with voiceId 7 needs a Pattern built with at least eight voices.
    int voiceId;
    // Counted in the units of basis. With chord it picks a chord tone of the held chord; with
    // scale it picks a degree of the scale. The same number can therefore land on different
    // pitches in the two bases, as in walkingFoundation's closing scale row with index 6.
    int index;
    // Octave shift applied together with index. The tables use values from -2 up to 2, with bass
    // rows mostly at -2 or -1 and echoes and bells at 1 or 2.
    int octave;
    // Copied unchanged onto the note's velocity. Generated bars compute it per bar instead, as
    // appendRainlitBars and appendSummitBars show.
    int velocity;
    // Selects how index is read: chord tone or scale degree.
    TargetBasis basis;
};

// Short aliases so that every table row fits on one line and ends in chord or scale.
constexpr auto chord = TargetBasis::chord;
constexpr auto scale = TargetBasis::scale;

/** A read-only view of a row array, so that one function can append arrays of any length. */
class NoteRows
{
public:
    // Leaves both pointers null, so begin equals end. A NoteRows built from {} therefore appends
    // nothing, which is how the three generated piano Patterns start out empty.
    NoteRows() = default;

    // The template deduces count from the array reference. Every table, and each local five-row
    // bar array, can be passed with no length argument. NoteRows only points into the array, so
    // the array must outlive it; each use here lasts for just one appendNotes call.
    template <size_t count>
    NoteRows (const NoteSpec (&rows)[count]) noexcept : first (rows), last (rows + count) {}

    // begin and end let appendNotes walk the rows with a range-for loop.
    const NoteSpec* begin() const noexcept { return first; }
    const NoteSpec* end() const noexcept   { return last; }

private:
    // One past the last row is held in last, so the row count is last minus first.
    const NoteSpec* first = nullptr;
    const NoteSpec* last = nullptr;
};

// Category labels shared by the Patterns in buildLibrary, so that all Patterns of one category
// carry the same text.
const juce::String chordRhythms { "Chord Rhythms" };
const juce::String piano { "Piano" };
const juce::String ostinatos { "Ostinatos" };
const juce::String arpeggiators { "Arpeggiators" };
const juce::String basslines { "Basslines" };
const juce::String melodiesAndHooks { "Melodies & Hooks" };
const juce::String metalGuitar { "Metal Guitar" };
const juce::String padsAndTextures { "Pads & Textures" };
const juce::String gameAtmospheres { "Game Atmospheres" };

// Bass chord index per 4-beat bar of the three long piano performances.
constexpr int rainlitBassDegrees[] = { 0, 0, 1, 0, 0, 2, 1, 0, 0, 1, 2, 0, 0, 1, 0, 0 };
// Twenty-four entries give 24 four-beat bars, which matches the 96 beats Distant Summit is given.
constexpr int summitBassDegrees[] = { 0, 0, 1, 2, 0, 1, 2, 0, 0, 2, 1, 0, 0, 1, 2, 1, 0, 2, 1, 0, 2, 1, 0, 0 };
// Thirty-two entries give 128 beats, the length of Turning Seasons. Each entry is one bar's bass
// chord index.
constexpr int seasonsBassDegrees[] = { 0, 0, 1, 0, 2, 1, 0, 0, 0, 1, 2, 0, 1, 2, 0, 0,
                                       0, 2, 1, 0, 2, 1, 0, 0, 1, 0, 2, 1, 0, 1, 0, 0 };

// Note rows: start, duration, voice, index, octave, velocity, basis. Indices count chord tones or
// scale degrees of whatever harmony is playing, so every row follows the held chord or the scale.

// Two four-note chords on beats 1 and 3, the root an octave down.
constexpr NoteSpec heldCorners[] = {
    { 0.0, 0.75, 0, 0, -1, 104, chord },
    { 0.0, 0.75, 1, 1,  0,  92, chord },
    { 0.0, 0.75, 2, 2,  0,  88, chord },
    { 0.0, 0.75, 3, 3,  0,  84, chord },
    { 2.0, 0.75, 0, 0, -1,  98, chord },
    { 2.0, 0.75, 1, 1,  0,  88, chord },
    { 2.0, 0.75, 2, 2,  0,  84, chord },
    { 2.0, 0.75, 3, 3,  0,  80, chord },
};

// Off-beat shell dyads, root and fifth answered by third and seventh.
constexpr NoteSpec offbeatWindows[] = {
    { 0.5, 0.3, 0, 0, 0, 96, chord },
    { 0.5, 0.3, 2, 2, 0, 88, chord },
    { 1.5, 0.3, 1, 1, 0, 88, chord },
    { 1.5, 0.3, 3, 3, 0, 84, chord },
    { 2.5, 0.3, 0, 0, 0, 94, chord },
    { 2.5, 0.3, 2, 2, 0, 86, chord },
    { 3.5, 0.3, 1, 1, 0, 86, chord },
    { 3.5, 0.3, 3, 4, 0, 82, chord },
};

// One chord rolled in on sixteenths and left to bloom under the pedal.
constexpr NoteSpec pedalBloom[] = {
    {  0.0, 3.75, 0, 0, -1, 92, chord },
    { 0.25,  3.5, 1, 2, -1, 78, chord },
    {  0.5, 3.25, 2, 1,  0, 74, chord },
    { 0.75,  3.0, 3, 2,  0, 72, chord },
    {  1.0, 2.75, 4, 4,  0, 84, chord },
};

// Two falling chains of stacked thirds; each note rings into the next.
constexpr NoteSpec cascadingThirds[] = {
    { 0.0, 0.9, 3, 5, 0, 96, chord },
    { 0.5, 0.9, 2, 4, 0, 84, chord },
    { 1.0, 0.9, 1, 3, 0, 80, chord },
    { 1.5, 0.9, 0, 2, 0, 76, chord },
    { 2.0, 0.9, 3, 4, 0, 92, chord },
    { 2.5, 0.9, 2, 3, 0, 82, chord },
    { 3.0, 0.9, 1, 2, 0, 78, chord },
    { 3.5, 0.5, 0, 1, 0, 72, chord },
};

// Root and fifth climbing through three octaves and flowing back.
constexpr NoteSpec openFifthCurrent[] = {
    { 0.0, 3.75, 0, 0, -1, 92, chord },
    { 0.5,  1.5, 1, 2, -1, 74, chord },
    { 1.0, 1.25, 2, 0,  0, 80, chord },
    { 1.5,  1.0, 3, 2,  0, 82, chord },
    { 2.0,  1.5, 4, 0,  1, 88, chord },
    { 2.5,  1.0, 3, 2,  0, 76, chord },
    { 3.0,  0.9, 1, 2, -1, 72, chord },
};

// Soft dyads: the upper line rises while the lower one falls.
constexpr NoteSpec quietContrary[] = {
    { 0.0, 0.95, 2, 3, -1, 62, chord },
    { 0.0, 0.95, 3, 2,  0, 68, chord },
    { 1.0, 0.95, 1, 2, -1, 60, chord },
    { 1.0, 0.95, 4, 3,  0, 66, chord },
    { 2.0, 0.95, 0, 1, -1, 58, chord },
    { 2.0, 0.95, 5, 4,  0, 70, chord },
    { 3.0,  1.0, 0, 0, -1, 56, chord },
    { 3.0,  1.0, 5, 5,  0, 74, chord },
};

// The initial project's Pattern.
constexpr NoteSpec lanternOstinato[] = {
    { 0.0, 0.35, 0, 0, -1, 100, chord },
    { 0.5, 0.35, 1, 1,  0,  84, chord },
    { 1.0, 0.35, 2, 2,  0,  90, chord },
    { 1.5, 0.35, 3, 3,  0,  80, chord },
    { 2.0, 0.35, 0, 0, -1,  96, chord },
    { 2.5, 0.35, 2, 2,  0,  86, chord },
    { 3.0, 0.35, 1, 1,  0,  92, chord },
    { 3.5,  0.5, 3, 4,  0,  78, chord },
};

// A sixteenth arpeggio circling the chord.
constexpr NoteSpec orbitingSixteenths[] = {
    {  0.0,  0.2, 0, 0, -1,  98, chord },
    { 0.25,  0.2, 1, 1,  0,  82, chord },
    {  0.5,  0.2, 2, 2,  0,  88, chord },
    { 0.75,  0.2, 3, 3,  0,  78, chord },
    {  1.0,  0.2, 2, 2,  0,  90, chord },
    { 1.25,  0.2, 1, 1,  0,  84, chord },
    {  1.5,  0.2, 0, 0, -1,  96, chord },
    { 1.75,  0.2, 3, 4,  0,  80, chord },
    {  2.0,  0.2, 0, 0, -1, 100, chord },
    { 2.25,  0.2, 2, 2,  0,  86, chord },
    {  2.5,  0.2, 1, 1,  0,  92, chord },
    { 2.75,  0.2, 3, 3,  0,  82, chord },
    {  3.0,  0.2, 1, 1,  0,  88, chord },
    { 3.25,  0.2, 2, 2,  0,  84, chord },
    {  3.5,  0.2, 3, 4,  0,  78, chord },
    { 3.75, 0.25, 2, 2,  0,  86, chord },
};

// A roll up and down the chord that touches the ninth and the sixth.
constexpr NoteSpec rollingTensions[] = {
    { 0.0, 0.45, 0, 0, -1, 96, chord },
    { 0.5, 0.45, 1, 2, -1, 78, chord },
    { 1.0, 0.45, 2, 1,  0, 84, chord },
    { 1.5, 0.45, 3, 8,  0, 80, scale },
    { 2.0, 0.45, 4, 3,  0, 90, chord },
    { 2.5, 0.45, 3, 8,  0, 78, scale },
    { 3.0, 0.45, 2, 1,  0, 82, chord },
    { 3.5, 0.45, 1, 5,  0, 74, scale },
};

// Octave bass, a run up to the peak and a falling tail, all under the pedal.
constexpr NoteSpec grandCurrent[] = {
    {  0.0,  3.8, 0, 0, -2, 100, chord },
    {  0.0,  3.8, 1, 0, -1,  86, chord },
    {  0.5,  1.5, 2, 2, -1,  74, chord },
    {  1.0,  1.5, 3, 1,  0,  80, chord },
    {  1.5,  1.5, 4, 2,  0,  82, chord },
    {  2.0,  1.5, 5, 3,  0,  90, chord },
    {  2.0, 1.75, 2, 2, -1,  72, chord },
    {  2.5, 0.75, 6, 4,  0,  86, chord },
    {  3.0,  0.9, 7, 5,  0,  92, chord },
    { 3.25,  0.7, 6, 4,  0,  80, chord },
    {  3.5, 0.45, 5, 3,  0,  76, chord },
    { 3.75, 0.25, 4, 2,  0,  72, chord },
};

// Walking quarter bass with a leading-tone step back to the root, two comping chords.
constexpr NoteSpec walkingFoundation[] = {
    { 0.0,  0.9, 0, 0, -1, 96, chord },
    { 0.0, 1.25, 1, 1,  0, 80, chord },
    { 0.0, 1.25, 2, 2,  0, 76, chord },
    { 0.0, 1.25, 3, 3,  0, 78, chord },
    { 1.0,  0.9, 0, 1, -1, 84, chord },
    { 2.0,  0.9, 0, 2, -1, 88, chord },
    { 2.5,  1.0, 4, 2,  0, 74, chord },
    { 2.5,  1.0, 5, 3,  0, 72, chord },
    { 2.5,  1.0, 6, 4,  0, 76, chord },
    { 3.0,  0.9, 0, 6, -2, 80, scale },
};

// An open low fifth far below a bright arpeggio.
constexpr NoteSpec splitHorizon[] = {
    { 0.0, 3.75, 0, 0, -2, 96, chord },
    { 0.0,  1.9, 1, 2, -1, 78, chord },
    { 0.5, 0.45, 2, 0,  1, 84, chord },
    { 1.0, 0.45, 3, 1,  1, 80, chord },
    { 1.5, 0.45, 4, 2,  1, 86, chord },
    { 2.0, 0.45, 5, 3,  1, 90, chord },
    { 2.0, 1.75, 1, 2, -1, 74, chord },
    { 2.5, 0.45, 6, 2,  1, 82, chord },
    { 3.0, 0.45, 7, 4,  1, 88, chord },
    { 3.5, 0.45, 3, 1,  1, 80, chord },
};

// The root handed between two octaves, the fifth on the way, a third as pickup.
constexpr NoteSpec rootRelay[] = {
    {  0.0, 0.75, 0, 0, -2, 104, chord },
    { 0.75, 0.25, 1, 0, -1,  80, chord },
    {  1.5,  0.5, 0, 0, -2,  92, chord },
    {  2.5,  0.5, 2, 2, -2,  88, chord },
    {  3.0, 0.75, 1, 0, -1,  96, chord },
    {  4.0, 0.75, 0, 0, -2, 102, chord },
    { 4.75, 0.25, 1, 0, -1,  82, chord },
    {  5.5,  0.5, 0, 0, -2,  90, chord },
    {  6.5,  0.5, 2, 2, -2,  86, chord },
    {  7.0, 0.75, 2, 1, -1,  90, chord },
};

// The lantern contour walked as a bass line, with a step down into the next loop.
constexpr NoteSpec walkingLantern[] = {
    { 0.0, 0.9, 0, 0, -2, 100, chord },
    { 1.0, 0.9, 1, 1, -2,  84, chord },
    { 2.0, 0.9, 1, 2, -2,  88, chord },
    { 3.0, 0.9, 2, 3, -2,  82, chord },
    { 4.0, 0.9, 0, 4, -2,  92, chord },
    { 5.0, 0.9, 2, 3, -2,  84, chord },
    { 6.0, 0.9, 1, 2, -2,  86, chord },
    { 7.0, 0.9, 2, 1, -2,  80, scale },
};

// Eighth-note root pulse, the fifth on two and four, an octave pop at the end.
constexpr NoteSpec fifthPulse[] = {
    { 0.0, 0.4, 0, 0, -2, 108, chord },
    { 0.5, 0.4, 0, 0, -2,  84, chord },
    { 1.0, 0.4, 1, 2, -2,  96, chord },
    { 1.5, 0.4, 0, 0, -2,  86, chord },
    { 2.0, 0.4, 0, 0, -2, 104, chord },
    { 2.5, 0.4, 0, 0, -2,  82, chord },
    { 3.0, 0.4, 1, 2, -2,  94, chord },
    { 3.5, 0.4, 1, 0, -1,  90, chord },
};

// Octave and fifth flashing; the second bar ends on the high note.
constexpr NoteSpec twoNoteBeacon[] = {
    {  0.0, 0.75, 1, 7, 1, 100, scale },
    { 0.75, 0.75, 0, 4, 1,  86, scale },
    {  1.5,  0.5, 1, 7, 1,  94, scale },
    {  2.0, 1.75, 0, 4, 1,  84, scale },
    {  4.0, 0.75, 1, 7, 1,  98, scale },
    { 4.75, 0.75, 0, 4, 1,  84, scale },
    {  5.5,  0.5, 0, 4, 1,  90, scale },
    {  6.0,  1.5, 1, 7, 1,  92, scale },
};

// A rising call, a higher rising reply, over two soft chord anchors.
constexpr NoteSpec risingReply[] = {
    { 0.0, 3.75, 2, 0, 0, 68, chord },
    { 0.0,  0.5, 0, 0, 1, 92, scale },
    { 0.5,  0.5, 0, 2, 1, 86, scale },
    { 1.0,  1.5, 0, 4, 1, 96, scale },
    { 4.0, 3.75, 2, 1, 0, 66, chord },
    { 4.0,  0.5, 1, 2, 1, 90, scale },
    { 4.5,  0.5, 1, 4, 1, 86, scale },
    { 5.0,  2.5, 1, 7, 1, 98, scale },
};

// A high falling phrase and an answer that turns around its upper neighbour.
constexpr NoteSpec highWindow[] = {
    { 0.0,  1.0, 0, 7, 1, 92, scale },
    { 1.0,  0.5, 0, 6, 1, 80, scale },
    { 1.5,  1.5, 0, 4, 1, 86, scale },
    { 3.5,  0.5, 1, 9, 1, 78, scale },
    { 4.0,  1.5, 1, 7, 1, 88, scale },
    { 5.5,  0.5, 1, 8, 1, 76, scale },
    { 6.0, 1.75, 2, 7, 1, 82, scale },
};

// Four-note off-beat stabs, alternating between two inversions.
constexpr NoteSpec offbeatNeon[] = {
    { 0.5, 0.25, 0, 0, 0,  96, chord },
    { 0.5, 0.25, 1, 1, 0,  88, chord },
    { 0.5, 0.25, 2, 2, 0,  90, chord },
    { 0.5, 0.25, 3, 3, 0, 100, chord },
    { 1.5, 0.25, 0, 1, 0,  86, chord },
    { 1.5, 0.25, 1, 2, 0,  80, chord },
    { 1.5, 0.25, 2, 3, 0,  82, chord },
    { 1.5, 0.25, 3, 4, 0,  90, chord },
    { 2.5, 0.25, 0, 0, 0,  94, chord },
    { 2.5, 0.25, 1, 1, 0,  86, chord },
    { 2.5, 0.25, 2, 2, 0,  88, chord },
    { 2.5, 0.25, 3, 3, 0,  98, chord },
    { 3.5, 0.25, 0, 1, 0,  88, chord },
    { 3.5, 0.25, 1, 2, 0,  82, chord },
    { 3.5, 0.25, 2, 3, 0,  84, chord },
    { 3.5, 0.25, 3, 4, 0,  94, chord },
};

// Bass hits under dyads that climb one chord step per stab, growing louder.
constexpr NoteSpec raveStaircase[] = {
    { 0.0, 0.4, 0, 0, -1, 108, chord },
    { 0.5, 0.3, 1, 0,  0,  82, chord },
    { 0.5, 0.3, 2, 2,  0,  84, chord },
    { 1.0, 0.3, 3, 1,  0,  84, chord },
    { 1.0, 0.3, 4, 3,  0,  86, chord },
    { 1.5, 0.3, 1, 2,  0,  88, chord },
    { 1.5, 0.3, 2, 4,  0,  90, chord },
    { 2.0, 0.4, 0, 0, -1, 104, chord },
    { 2.5, 0.3, 3, 3,  0,  90, chord },
    { 2.5, 0.3, 4, 5,  0,  92, chord },
    { 3.0, 0.3, 1, 4,  0,  94, chord },
    { 3.0, 0.3, 2, 6,  0,  96, chord },
    { 3.5, 0.3, 3, 5,  0,  98, chord },
    { 3.5, 0.3, 4, 7,  0, 100, chord },
};

// Short high dyads on a sixteenth syncopation.
constexpr NoteSpec syncopatedGlass[] = {
    {  0.0, 0.2, 0, 0, 1, 92, chord },
    {  0.0, 0.2, 2, 2, 1, 84, chord },
    { 0.75, 0.2, 1, 1, 1, 86, chord },
    { 0.75, 0.2, 3, 3, 1, 80, chord },
    {  1.5, 0.2, 2, 2, 1, 90, chord },
    {  1.5, 0.2, 4, 4, 1, 82, chord },
    {  2.5, 0.2, 0, 0, 1, 88, chord },
    {  2.5, 0.2, 2, 2, 1, 80, chord },
    { 3.25, 0.5, 1, 1, 1, 84, chord },
    { 3.25, 0.5, 3, 3, 1, 78, chord },
};

// A broken chord with a sung call, then the answer settling on the third.
constexpr NoteSpec balladAnswer[] = {
    { 0.0,  3.8, 0, 0, -1, 88, chord },
    { 0.5,  3.3, 1, 2, -1, 70, chord },
    { 1.0, 2.75, 2, 1,  0, 72, chord },
    { 2.0, 1.75, 4, 4,  1, 90, scale },
    { 4.0,  3.8, 0, 0, -1, 84, chord },
    { 4.5,  3.3, 1, 2, -1, 68, chord },
    { 5.0, 2.75, 3, 3,  0, 70, chord },
    { 6.0,  1.8, 5, 2,  1, 86, scale },
};

// A deep root under a slowly spreading chord; the melody ends on a held ninth.
constexpr NoteSpec cinematicMemory[] = {
    { 0.0, 7.75, 0, 0, -2, 84, chord },
    { 0.0, 3.75, 1, 0, -1, 72, chord },
    { 0.5, 3.25, 2, 2, -1, 66, chord },
    { 1.0, 2.75, 3, 1,  0, 68, chord },
    { 1.5, 2.25, 4, 2,  0, 70, chord },
    { 2.0,  2.0, 6, 4,  1, 86, scale },
    { 4.0, 3.75, 1, 1, -1, 70, chord },
    { 4.5, 3.25, 5, 3,  0, 72, chord },
    { 5.0,  1.0, 6, 2,  1, 82, scale },
    { 6.0,  1.9, 7, 1,  1, 78, scale },
};

// Two slow waves of chord tones falling over a pedalled root.
constexpr NoteSpec fallingLight[] = {
    { 0.0, 7.75, 0, 0, -1, 84, chord },
    { 0.0,  1.5, 4, 5,  0, 92, chord },
    { 1.0,  1.5, 3, 4,  0, 86, chord },
    { 2.0,  1.5, 2, 3,  0, 82, chord },
    { 3.0,  1.5, 1, 2,  0, 78, chord },
    { 4.0,  1.5, 4, 4,  0, 88, chord },
    { 5.0,  1.5, 3, 3,  0, 82, chord },
    { 6.0,  1.5, 2, 2,  0, 76, chord },
    { 7.0,  0.9, 1, 1,  0, 72, chord },
};

// Rows after the generated bars: the long melody, its inner answers and high echoes.
constexpr NoteSpec rainlitHome[] = {
    {  1.0,  1.0, 4, 2, 1, 80, scale },
    {  2.0,  1.0, 4, 1, 1, 72, scale },
    {  3.0,  1.0, 4, 2, 1, 76, scale },
    {  4.0,  2.0, 4, 4, 1, 84, scale },
    {  6.5,  1.5, 4, 2, 1, 74, scale },
    {  9.0,  1.0, 4, 1, 1, 70, scale },
    { 10.0,  4.0, 4, 0, 1, 76, scale },
    { 11.0, 0.75, 5, 2, 2, 60, scale },
    { 12.0,  1.5, 5, 0, 2, 56, scale },
    { 13.0,  1.0, 3, 4, 0, 64, scale },
    { 14.0, 1.75, 3, 2, 0, 62, scale },
    { 17.0,  1.0, 4, 2, 1, 80, scale },
    { 18.0,  1.0, 4, 3, 1, 76, scale },
    { 19.0,  1.0, 4, 4, 1, 82, scale },
    { 20.0,  2.0, 4, 7, 1, 88, scale },
    { 22.5,  1.5, 4, 5, 1, 76, scale },
    { 25.0,  1.0, 4, 4, 1, 78, scale },
    { 26.0,  4.0, 4, 2, 1, 80, scale },
    { 27.0, 0.75, 5, 2, 2, 62, scale },
    { 28.0,  1.5, 5, 1, 2, 58, scale },
    { 30.0, 0.75, 3, 2, 0, 62, scale },
    { 31.0,  0.9, 3, 1, 0, 58, scale },
    { 33.0,  1.0, 4, 4, 1, 84, scale },
    { 34.0,  1.0, 4, 5, 1, 86, scale },
    { 35.0,  1.0, 4, 7, 1, 92, scale },
    { 36.0,  2.0, 4, 7, 1, 94, scale },
    { 38.0,  2.0, 4, 6, 1, 86, scale },
    { 41.0,  3.0, 4, 4, 1, 82, scale },
    { 42.0, 0.75, 5, 2, 2, 64, scale },
    { 43.0,  1.0, 5, 0, 2, 60, scale },
    { 45.0,  1.0, 3, 2, 0, 64, scale },
    { 46.0, 1.75, 3, 1, 0, 60, scale },
    { 49.0,  1.0, 4, 2, 1, 80, scale },
    { 50.0,  1.0, 4, 1, 1, 74, scale },
    { 51.0,  1.0, 4, 2, 1, 76, scale },
    { 52.0,  2.0, 4, 4, 1, 82, scale },
    { 54.0,  2.0, 4, 1, 1, 74, scale },
    { 57.0, 6.75, 4, 2, 1, 78, scale },
    { 59.0, 0.75, 5, 2, 2, 58, scale },
    { 60.0,  1.5, 3, 4, 0, 60, scale },
    { 60.0,  2.0, 5, 0, 2, 54, scale },
    { 61.5,  2.0, 3, 2, 0, 56, scale },
};

// Rows after the generated bars: the melody climbing to the summit in bars 13 to 20, the countermelody in its rests and the peak light.
constexpr NoteSpec distantSummit[] = {
    {   8.0,  1.5, 4, 4, 1,  82, scale },
    {   9.5,  0.5, 4, 5, 1,  72, scale },
    {  10.0,  2.0, 4, 4, 1,  80, scale },
    {  12.0,  1.0, 4, 2, 1,  76, scale },
    {  13.0,  1.0, 4, 3, 1,  74, scale },
    {  14.0,  1.5, 4, 4, 1,  82, scale },
    {  16.0,  4.0, 4, 1, 1,  76, scale },
    {  20.5,  1.0, 5, 4, 1,  66, scale },
    {  21.5,  1.0, 5, 2, 1,  64, scale },
    {  22.5,  1.5, 5, 1, 1,  62, scale },
    {  24.0,  1.5, 4, 4, 1,  84, scale },
    {  25.5,  0.5, 4, 5, 1,  74, scale },
    {  26.0,  1.0, 4, 7, 1,  88, scale },
    {  27.0,  1.0, 4, 6, 1,  80, scale },
    {  28.0,  2.0, 4, 4, 1,  82, scale },
    {  30.0,  2.0, 4, 2, 1,  76, scale },
    {  32.0,  3.0, 4, 0, 1,  78, scale },
    {  36.5,  1.0, 5, 4, 1,  66, scale },
    {  37.5,  1.0, 5, 5, 1,  64, scale },
    {  38.5,  1.5, 5, 4, 1,  62, scale },
    {  40.0,  1.0, 4, 2, 1,  80, scale },
    {  41.0,  1.0, 4, 4, 1,  82, scale },
    {  42.0,  2.0, 4, 7, 1,  88, scale },
    {  44.0,  1.5, 4, 6, 1,  84, scale },
    {  45.5,  0.5, 4, 5, 1,  76, scale },
    {  46.0, 3.75, 4, 4, 1,  80, scale },
    {  49.5,  2.0, 6, 2, 2,  64, chord },
    {  52.5,  1.0, 5, 4, 1,  70, scale },
    {  53.5,  1.0, 5, 5, 1,  72, scale },
    {  53.5,  2.0, 6, 1, 2,  66, chord },
    {  54.5,  1.5, 5, 6, 1,  74, scale },
    {  56.0,  2.0, 4, 7, 1,  96, scale },
    {  57.5,  2.0, 6, 2, 2,  68, chord },
    {  58.0,  1.0, 4, 8, 1,  92, scale },
    {  59.0,  1.0, 4, 9, 1,  98, scale },
    {  60.0,  3.0, 4, 7, 1, 100, scale },
    {  61.5,  2.0, 6, 1, 2,  72, chord },
    {  63.0,  1.0, 4, 6, 1,  88, scale },
    {  64.0,  2.0, 4, 4, 1,  90, scale },
    {  65.5,  2.0, 6, 2, 2,  70, chord },
    {  68.5,  1.0, 5, 7, 1,  74, scale },
    {  69.5,  1.0, 5, 6, 1,  70, scale },
    {  69.5,  2.0, 6, 1, 2,  68, chord },
    { 70.75, 1.25, 5, 4, 1,  68, scale },
    {  72.0,  2.0, 4, 4, 1,  86, scale },
    {  73.5,  2.0, 6, 2, 2,  66, chord },
    {  74.0,  1.0, 4, 3, 1,  78, scale },
    {  75.0,  1.0, 4, 2, 1,  80, scale },
    {  76.0,  2.0, 4, 1, 1,  76, scale },
    {  77.5,  2.0, 6, 1, 2,  62, chord },
    {  78.0,  1.0, 4, 2, 1,  78, scale },
    {  79.0, 3.75, 4, 0, 1,  80, scale },
    {  84.5,  1.0, 5, 4, 1,  64, scale },
    {  85.5,  1.0, 5, 3, 1,  62, scale },
    {  86.5,  1.5, 5, 2, 1,  60, scale },
    {  88.0,  1.5, 4, 4, 1,  76, scale },
    {  89.5,  0.5, 4, 2, 1,  68, scale },
    {  90.0,  2.0, 4, 1, 1,  70, scale },
    {  92.0, 2.75, 4, 0, 1,  72, scale },
    {  92.5,  1.5, 5, 4, 1,  58, scale },
    {  94.0, 1.75, 5, 2, 1,  56, scale },
};

// Rows after the generated bars: one melody per season (rising, bright, falling, low), the distant replies and the closing light.
constexpr NoteSpec turningSeasons[] = {
    {   4.0,  3.0, 4, 2, 1, 76, scale },
    {   7.0,  1.0, 4, 3, 1, 70, scale },
    {   8.0,  4.0, 4, 4, 1, 80, scale },
    {  12.0,  2.0, 4, 5, 1, 74, scale },
    {  14.0,  2.0, 4, 4, 1, 72, scale },
    {  16.0,  4.0, 4, 2, 1, 76, scale },
    {  20.0,  2.0, 4, 1, 1, 70, scale },
    {  22.0,  4.0, 4, 2, 1, 74, scale },
    {  26.5,  1.5, 5, 4, 1, 58, scale },
    {  28.0,  1.5, 5, 2, 1, 56, scale },
    {  29.5,  1.0, 5, 3, 1, 54, scale },
    {  30.5,  1.5, 5, 2, 1, 52, scale },
    {  36.0,  2.0, 4, 4, 1, 82, scale },
    {  38.0,  1.0, 4, 5, 1, 78, scale },
    {  39.0,  1.0, 4, 6, 1, 80, scale },
    {  40.0,  4.0, 4, 7, 1, 88, scale },
    {  44.0,  2.0, 4, 6, 1, 80, scale },
    {  46.0,  2.0, 4, 4, 1, 78, scale },
    {  48.0,  4.0, 4, 5, 1, 80, scale },
    {  52.0,  4.0, 4, 4, 1, 82, scale },
    {  57.0,  1.5, 5, 4, 1, 60, scale },
    {  58.5,  1.5, 5, 5, 1, 58, scale },
    {  60.0,  3.0, 5, 4, 1, 56, scale },
    {  68.0,  2.0, 4, 7, 1, 84, scale },
    {  70.0,  2.0, 4, 5, 1, 78, scale },
    {  72.0,  3.0, 4, 4, 1, 80, scale },
    {  75.0,  1.0, 4, 3, 1, 72, scale },
    {  76.0,  4.0, 4, 2, 1, 76, scale },
    {  80.0,  2.0, 4, 3, 1, 72, scale },
    {  82.0,  2.0, 4, 1, 1, 70, scale },
    {  84.0,  4.0, 4, 0, 1, 74, scale },
    {  88.5,  1.5, 5, 4, 1, 58, scale },
    {  90.0,  1.5, 5, 3, 1, 56, scale },
    {  91.5,  1.5, 5, 2, 1, 54, scale },
    {  93.0,  2.5, 5, 1, 1, 52, scale },
    { 100.0,  4.0, 4, 2, 1, 72, scale },
    { 104.0,  2.0, 4, 3, 1, 66, scale },
    { 106.0,  2.0, 4, 2, 1, 68, scale },
    { 108.0,  4.0, 4, 4, 1, 74, scale },
    { 112.0,  2.0, 4, 3, 1, 68, scale },
    { 113.0,  2.0, 6, 4, 1, 62, chord },
    { 114.0,  2.0, 4, 2, 1, 66, scale },
    { 116.0,  1.0, 4, 1, 1, 66, scale },
    { 116.0,  2.0, 6, 3, 1, 58, chord },
    { 117.0,  1.0, 5, 4, 1, 54, scale },
    { 118.0,  1.0, 5, 3, 1, 52, scale },
    { 119.0,  1.0, 5, 2, 1, 50, scale },
    { 120.0, 7.75, 4, 0, 1, 70, scale },
    { 121.0,  2.0, 6, 4, 1, 56, chord },
    { 123.0,  1.5, 6, 3, 1, 54, chord },
    { 124.5,  1.5, 6, 2, 1, 52, chord },
    { 126.0, 1.75, 6, 3, 1, 50, chord },
};

// A full chop, then two thinner chops with air between them.
constexpr NoteSpec spaceChop[] = {
    {  0.0, 0.2, 0, 0, 0, 104, chord },
    {  0.0, 0.2, 1, 1, 0,  94, chord },
    {  0.0, 0.2, 2, 2, 0,  96, chord },
    {  0.0, 0.2, 3, 3, 0, 100, chord },
    {  1.5, 0.2, 1, 1, 0,  86, chord },
    {  1.5, 0.2, 3, 3, 0,  90, chord },
    { 2.75, 0.2, 0, 0, 0,  92, chord },
    { 2.75, 0.2, 2, 2, 0,  88, chord },
};

// Low root, off-beat skanks and a fading echo of the top note.
constexpr NoteSpec dubEcho[] = {
    {  0.0, 1.25, 0, 0, -2, 98, chord },
    {  0.5,  0.3, 1, 1,  0, 90, chord },
    {  0.5,  0.3, 2, 2,  0, 86, chord },
    {  0.5,  0.3, 3, 3,  0, 92, chord },
    { 1.25,  0.2, 3, 3,  0, 70, chord },
    {  2.0,  0.2, 3, 3,  0, 56, chord },
    {  2.5,  0.3, 1, 1,  0, 88, chord },
    {  2.5,  0.3, 2, 2,  0, 84, chord },
    {  2.5,  0.3, 3, 3,  0, 90, chord },
};

// Chord stabs, each answered by a syncopated bass note.
constexpr NoteSpec bassReply[] = {
    {  0.0,  0.4, 1, 0,  0,  98, chord },
    {  0.0,  0.4, 2, 1,  0,  88, chord },
    {  0.0,  0.4, 3, 2,  0,  90, chord },
    {  0.0,  0.4, 4, 3,  0,  94, chord },
    { 0.75,  0.5, 0, 0, -2, 104, chord },
    {  2.0,  0.4, 1, 1,  0,  94, chord },
    {  2.0,  0.4, 2, 2,  0,  86, chord },
    {  2.0,  0.4, 3, 3,  0,  88, chord },
    {  2.0,  0.4, 4, 4,  0,  92, chord },
    { 2.75, 0.75, 0, 2, -2, 100, chord },
};

// A lifting eighth-note figure over a root pulse, with a sixteenth pickup.
constexpr NoteSpec eightfoldLift[] = {
    {  0.0,  0.3, 0, 0, -1, 100, chord },
    {  0.0, 0.45, 1, 0,  0,  90, chord },
    {  0.5, 0.45, 2, 1,  0,  78, chord },
    {  1.0,  0.3, 0, 0, -1,  88, chord },
    {  1.0, 0.45, 3, 2,  0,  84, chord },
    {  1.5, 0.45, 1, 3,  0,  80, chord },
    {  2.0,  0.3, 0, 0, -1,  96, chord },
    {  2.0, 0.45, 2, 1,  0,  86, chord },
    {  2.5, 0.45, 3, 2,  0,  82, chord },
    {  3.0,  0.3, 0, 0, -1,  90, chord },
    {  3.0, 0.45, 1, 3,  0,  88, chord },
    {  3.5,  0.2, 2, 4,  0,  84, chord },
    { 3.75, 0.25, 3, 5,  0,  92, chord },
};

// A four-note sixteenth cell that climbs one chord step per beat.
constexpr NoteSpec technoPrism[] = {
    {  0.0, 0.2, 0, 0, -1, 104, chord },
    { 0.25, 0.2, 1, 2,  0,  80, chord },
    {  0.5, 0.2, 2, 4,  0,  90, chord },
    { 0.75, 0.2, 1, 2,  0,  78, chord },
    {  1.0, 0.2, 0, 1,  0, 100, chord },
    { 1.25, 0.2, 2, 3,  0,  78, chord },
    {  1.5, 0.2, 3, 5,  0,  88, chord },
    { 1.75, 0.2, 2, 3,  0,  80, chord },
    {  2.0, 0.2, 1, 2,  0, 102, chord },
    { 2.25, 0.2, 2, 4,  0,  80, chord },
    {  2.5, 0.2, 4, 6,  0,  92, chord },
    { 2.75, 0.2, 2, 4,  0,  78, chord },
    {  3.0, 0.2, 0, 1,  0,  98, chord },
    { 3.25, 0.2, 2, 3,  0,  82, chord },
    {  3.5, 0.2, 3, 5,  0,  90, chord },
    { 3.75, 0.2, 4, 7,  0,  86, chord },
};

// A short root pulse on the beats and interlocking syncopated dyads.
constexpr NoteSpec stabEngine[] = {
    {  0.0, 0.2, 0, 0, -1, 104, chord },
    {  0.5, 0.2, 1, 1,  0,  92, chord },
    {  0.5, 0.2, 3, 3,  0,  88, chord },
    {  1.0, 0.2, 0, 0, -1,  92, chord },
    { 1.25, 0.2, 2, 2,  0,  86, chord },
    { 1.25, 0.2, 4, 4,  0,  84, chord },
    {  2.0, 0.2, 0, 0, -1, 100, chord },
    {  2.5, 0.2, 1, 1,  0,  90, chord },
    {  2.5, 0.2, 3, 3,  0,  86, chord },
    {  3.0, 0.2, 0, 0, -1,  90, chord },
    { 3.25, 0.2, 2, 2,  0,  88, chord },
    { 3.25, 0.2, 4, 4,  0,  86, chord },
    { 3.75, 0.2, 1, 1,  0,  82, chord },
    { 3.75, 0.2, 3, 3,  0,  80, chord },
};

// Three chords on 3+3+2, the middle one inverted.
constexpr NoteSpec tresilloKeys[] = {
    { 0.0, 1.25, 0, 0, -1, 100, chord },
    { 0.0, 1.25, 1, 1,  0,  88, chord },
    { 0.0, 1.25, 2, 2,  0,  86, chord },
    { 0.0, 1.25, 3, 3,  0,  92, chord },
    { 1.5, 1.25, 0, 0, -1,  90, chord },
    { 1.5, 1.25, 1, 2,  0,  80, chord },
    { 1.5, 1.25, 2, 3,  0,  78, chord },
    { 1.5, 1.25, 3, 4,  0,  84, chord },
    { 3.0,  0.9, 0, 0, -1,  96, chord },
    { 3.0,  0.9, 1, 1,  0,  84, chord },
    { 3.0,  0.9, 2, 2,  0,  82, chord },
    { 3.0,  0.9, 3, 3,  0,  88, chord },
};

// Root and fifth on every hit of a five-beat bar.
constexpr NoteSpec fiveStepChug[] = {
    {  0.0, 0.18, 0, 0, -2, 120, chord },
    {  0.0, 0.18, 1, 2, -1, 108, chord },
    {  0.5, 0.14, 0, 0, -2,  92, chord },
    {  0.5, 0.14, 1, 2, -1,  80, chord },
    {  1.0, 0.18, 0, 0, -2, 110, chord },
    {  1.0, 0.18, 1, 2, -1,  98, chord },
    { 1.75, 0.14, 0, 0, -2,  96, chord },
    { 1.75, 0.14, 1, 2, -1,  84, chord },
    {  2.5, 0.18, 0, 0, -2, 116, chord },
    {  2.5, 0.18, 1, 2, -1, 104, chord },
    {  3.0, 0.14, 0, 0, -2,  94, chord },
    {  3.0, 0.14, 1, 2, -1,  82, chord },
    {  4.0, 0.18, 0, 0, -2, 112, chord },
    {  4.0, 0.18, 1, 3, -1, 100, chord },
    {  4.5, 0.14, 0, 0, -2,  98, chord },
    {  4.5, 0.14, 1, 2, -1,  86, chord },
};

// 2+2+3 eighths of power chords and palm-muted chugs.
constexpr NoteSpec sevenEightRiff[] = {
    {  0.0, 0.45, 0, 0, -2, 120, chord },
    {  0.0, 0.45, 1, 2, -2, 108, chord },
    {  0.0, 0.45, 2, 0, -1, 104, chord },
    {  0.5,  0.2, 0, 0, -2,  90, chord },
    { 0.75,  0.2, 0, 0, -2,  88, chord },
    {  1.0, 0.45, 0, 0, -2, 116, chord },
    {  1.0, 0.45, 1, 2, -2, 104, chord },
    {  1.5,  0.2, 0, 0, -2,  92, chord },
    {  2.0, 0.45, 0, 0, -2, 118, chord },
    {  2.0, 0.45, 1, 2, -2, 106, chord },
    {  2.0, 0.45, 2, 0, -1, 100, chord },
    {  2.5,  0.2, 0, 0, -2,  90, chord },
    {  3.0,  0.4, 0, 0, -2,  96, chord },
};

// Eighth and two sixteenths on every beat, the fifth on each downbeat.
constexpr NoteSpec palmMuteGallop[] = {
    {  0.0, 0.4, 0, 0, -2, 116, chord },
    {  0.0, 0.4, 1, 2, -2, 104, chord },
    {  0.0, 0.4, 2, 0, -1, 100, chord },
    {  0.5, 0.2, 0, 0, -2,  86, chord },
    { 0.75, 0.2, 0, 0, -2,  90, chord },
    {  1.0, 0.4, 0, 0, -2, 110, chord },
    {  1.0, 0.4, 1, 2, -2,  98, chord },
    {  1.5, 0.2, 0, 0, -2,  88, chord },
    { 1.75, 0.2, 0, 0, -2,  88, chord },
    {  2.0, 0.4, 0, 0, -2, 114, chord },
    {  2.0, 0.4, 1, 2, -2, 102, chord },
    {  2.5, 0.2, 0, 0, -2,  86, chord },
    { 2.75, 0.2, 0, 0, -2,  90, chord },
    {  3.0, 0.4, 0, 0, -2, 112, chord },
    {  3.0, 0.4, 1, 2, -2, 100, chord },
    {  3.5, 0.2, 0, 0, -2,  88, chord },
    { 3.75, 0.2, 0, 0, -2,  88, chord },
};

// A soft pad with two sparks, each repeated by a fading dotted-eighth delay.
constexpr NoteSpec delayedSpark[] = {
    {  0.0, 7.75, 0, 0, -1, 72, chord },
    {  0.0, 3.75, 1, 1,  0, 64, chord },
    {  0.0, 7.75, 2, 2,  0, 62, chord },
    {  1.0,  0.5, 3, 4,  0, 96, chord },
    { 1.75,  0.5, 4, 4,  0, 74, chord },
    {  2.5,  0.5, 3, 4,  0, 56, chord },
    {  4.0, 3.75, 1, 3,  0, 64, chord },
    {  5.0,  0.5, 3, 5,  0, 92, chord },
    { 5.75,  0.5, 4, 5,  0, 70, chord },
    {  6.5,  0.5, 3, 5,  0, 52, chord },
};

// A low anchor, then short high grains scattered over the bar; the even notes may drop out.
constexpr NoteSpec grainConstellation[] = {
    {  0.0,  1.0, 0, 0, 0, 70, chord },
    {  0.5, 0.25, 1, 4, 1, 64, scale },
    { 0.75,  0.5, 2, 2, 1, 74, chord },
    { 1.25, 0.25, 3, 8, 0, 60, scale },
    { 1.75,  0.5, 4, 3, 1, 72, chord },
    {  2.0, 0.25, 5, 5, 1, 58, scale },
    {  2.5,  0.6, 1, 4, 1, 76, chord },
    {  3.0, 0.25, 3, 1, 1, 62, scale },
    { 3.25,  0.5, 2, 1, 1, 68, chord },
    { 3.75, 0.25, 5, 6, 0, 56, scale },
};

// A long open fifth and colours entering one by one with long tails, under the pedal.
constexpr NoteSpec ambientTails[] = {
    { 0.0, 7.75, 0, 0, -1, 70, chord },
    { 0.0, 7.75, 1, 2, -1, 60, chord },
    { 0.5, 7.25, 2, 1,  0, 62, chord },
    { 1.5, 6.25, 3, 3,  0, 58, chord },
    { 2.5,  2.0, 4, 8,  0, 64, scale },
    { 3.5,  2.5, 5, 2,  1, 56, chord },
    { 4.5,  3.0, 4, 4,  0, 60, chord },
    { 6.0, 1.75, 5, 5,  0, 56, chord },
};

// Drone and two pads, a counterline with plucked answers and bell sparks.
constexpr NoteSpec forestMemory[] = {
    {  0.0, 7.75, 0, 0, -2, 72, chord },
    {  0.0, 3.75, 1, 2, -1, 60, chord },
    {  0.0, 3.75, 2, 1,  0, 58, chord },
    { 0.75,  0.5, 6, 4,  1, 66, chord },
    {  1.0,  2.5, 3, 1,  1, 56, scale },
    {  2.0,  1.0, 4, 4,  0, 70, scale },
    {  2.5,  0.5, 5, 3,  0, 76, chord },
    {  3.0,  1.0, 4, 7,  0, 66, scale },
    {  4.0, 3.75, 1, 2, -1, 58, chord },
    {  4.0, 3.75, 2, 3,  0, 58, chord },
    { 4.75,  0.5, 6, 3,  1, 62, chord },
    {  5.0,  2.5, 3, 5,  0, 56, scale },
    {  6.0,  1.0, 4, 3,  0, 68, scale },
    {  6.5,  0.5, 5, 4,  0, 72, chord },
    {  7.0,  0.9, 4, 2,  0, 64, scale },
    {  7.5,  0.5, 6, 5,  0, 60, chord },
};

// Sixteen bars: bass and open fifth per bar, left-hand motion, an inner voice, the long melody with its echoes and a light at each phrase end.
constexpr NoteSpec verdantJourney[] = {
    {  0.0, 3.75, 0, 0, -2, 84, chord },
    {  0.0, 3.75, 1, 2, -1, 68, chord },
    {  0.5, 3.25, 3, 3,  0, 54, chord },
    {  1.0,  0.9, 2, 1,  0, 62, chord },
    {  1.0,  1.0, 4, 4,  1, 80, scale },
    {  2.0,  0.9, 2, 2,  0, 58, chord },
    {  2.0,  0.5, 4, 5,  1, 72, scale },
    {  2.5,  0.5, 4, 4,  1, 70, scale },
    {  3.0,  0.9, 2, 1,  0, 60, chord },
    {  3.0,  1.0, 4, 2,  1, 76, scale },
    {  4.0, 3.75, 0, 0, -2, 80, chord },
    {  4.0, 3.75, 1, 2, -1, 64, chord },
    {  4.0,  2.0, 4, 4,  1, 82, scale },
    {  4.5, 3.25, 3, 3,  0, 54, chord },
    {  5.0,  0.9, 2, 0,  0, 60, chord },
    {  6.0,  0.9, 2, 1,  0, 56, chord },
    {  6.0,  1.0, 4, 7,  1, 86, scale },
    {  7.0,  0.9, 2, 2,  0, 58, chord },
    {  7.0,  1.0, 4, 6,  1, 78, scale },
    {  8.0, 3.75, 0, 2, -2, 80, chord },
    {  8.0, 3.75, 1, 2, -1, 68, chord },
    {  8.0,  3.0, 4, 4,  1, 80, scale },
    {  8.5, 3.25, 3, 3,  0, 54, chord },
    {  9.0,  0.9, 2, 1,  0, 62, chord },
    { 10.0,  0.9, 2, 2,  0, 58, chord },
    { 11.0,  0.9, 2, 1,  0, 60, chord },
    { 11.0,  1.0, 4, 2,  1, 72, scale },
    { 12.0, 3.75, 0, 0, -2, 80, chord },
    { 12.0, 3.75, 1, 2, -1, 64, chord },
    { 12.0,  2.0, 4, 1,  1, 76, scale },
    { 12.5, 3.25, 3, 3,  0, 54, chord },
    { 12.5,  3.0, 6, 3,  1, 60, chord },
    { 13.0,  0.9, 2, 0,  0, 60, chord },
    { 14.0,  0.9, 2, 1,  0, 56, chord },
    { 14.0,  0.5, 5, 4,  2, 60, scale },
    { 14.5,  0.5, 5, 2,  2, 58, scale },
    { 15.0,  0.9, 2, 2,  0, 58, chord },
    { 15.0,  0.9, 5, 1,  2, 56, scale },
    { 16.0, 3.75, 0, 1, -2, 84, chord },
    { 16.0, 3.75, 1, 2, -1, 68, chord },
    { 16.5, 3.25, 3, 3,  0, 54, chord },
    { 17.0,  0.9, 2, 1,  0, 62, chord },
    { 17.0,  1.0, 4, 4,  1, 82, scale },
    { 18.0,  0.9, 2, 2,  0, 58, chord },
    { 18.0,  0.5, 4, 5,  1, 74, scale },
    { 18.5,  0.5, 4, 6,  1, 72, scale },
    { 19.0,  0.9, 2, 1,  0, 60, chord },
    { 19.0,  1.0, 4, 7,  1, 84, scale },
    { 20.0, 3.75, 0, 0, -2, 80, chord },
    { 20.0, 3.75, 1, 2, -1, 64, chord },
    { 20.0,  2.0, 4, 9,  1, 90, scale },
    { 20.5, 3.25, 3, 3,  0, 54, chord },
    { 21.0,  0.9, 2, 0,  0, 60, chord },
    { 22.0,  0.9, 2, 1,  0, 56, chord },
    { 22.0,  1.0, 4, 8,  1, 82, scale },
    { 23.0,  0.9, 2, 2,  0, 58, chord },
    { 23.0,  1.0, 4, 7,  1, 80, scale },
    { 24.0, 3.75, 0, 2, -2, 80, chord },
    { 24.0, 3.75, 1, 2, -1, 68, chord },
    { 24.0,  3.0, 4, 4,  1, 80, scale },
    { 24.5, 3.25, 3, 3,  0, 54, chord },
    { 25.0,  0.9, 2, 1,  0, 62, chord },
    { 26.0,  0.9, 2, 2,  0, 58, chord },
    { 27.0,  0.9, 2, 1,  0, 60, chord },
    { 27.0,  1.0, 4, 5,  1, 72, scale },
    { 28.0, 3.75, 0, 0, -2, 80, chord },
    { 28.0, 3.75, 1, 2, -1, 64, chord },
    { 28.0,  2.0, 4, 4,  1, 78, scale },
    { 28.5, 3.25, 3, 3,  0, 54, chord },
    { 28.5,  1.5, 6, 3,  1, 62, chord },
    { 29.0,  0.9, 2, 0,  0, 60, chord },
    { 30.0,  0.9, 2, 1,  0, 56, chord },
    { 30.0,  0.5, 5, 7,  1, 60, scale },
    { 30.5,  0.5, 5, 5,  1, 58, scale },
    { 31.0,  0.9, 2, 2,  0, 58, chord },
    { 31.0,  0.9, 5, 4,  1, 56, scale },
    { 32.0, 3.75, 0, 0, -2, 84, chord },
    { 32.0, 3.75, 1, 2, -1, 68, chord },
    { 32.5, 3.25, 3, 3,  0, 54, chord },
    { 33.0,  0.9, 2, 1,  0, 62, chord },
    { 33.0,  1.0, 4, 2,  1, 78, scale },
    { 34.0,  0.9, 2, 2,  0, 58, chord },
    { 34.0,  1.0, 4, 3,  1, 74, scale },
    { 35.0,  0.9, 2, 1,  0, 60, chord },
    { 35.0,  1.0, 4, 4,  1, 80, scale },
    { 36.0, 3.75, 0, 1, -2, 80, chord },
    { 36.0, 3.75, 1, 2, -1, 64, chord },
    { 36.0,  1.5, 4, 2,  1, 76, scale },
    { 36.5, 2.25, 3, 2,  0, 54, chord },
    { 37.0,  0.9, 2, 0,  0, 60, chord },
    { 37.5,  0.5, 4, 1,  1, 70, scale },
    { 38.0,  0.9, 2, 1,  0, 56, chord },
    { 38.0,  2.0, 4, 0,  1, 74, scale },
    { 39.0,  0.9, 2, 2,  0, 58, chord },
    { 40.0, 3.75, 0, 2, -2, 80, chord },
    { 40.0, 3.75, 1, 2, -1, 68, chord },
    { 40.0,  1.0, 4, 4,  1, 80, scale },
    { 40.5, 3.25, 3, 3,  0, 54, chord },
    { 41.0,  0.9, 2, 1,  0, 62, chord },
    { 41.0,  1.0, 4, 5,  1, 76, scale },
    { 42.0,  0.9, 2, 2,  0, 58, chord },
    { 42.0,  1.0, 4, 4,  1, 74, scale },
    { 43.0,  0.9, 2, 1,  0, 60, chord },
    { 43.0,  2.0, 4, 2,  1, 78, scale },
    { 44.0, 3.75, 0, 0, -2, 80, chord },
    { 44.0, 3.75, 1, 2, -1, 64, chord },
    { 44.5, 3.25, 3, 3,  0, 54, chord },
    { 44.5,  3.0, 6, 3,  1, 60, chord },
    { 45.0,  0.9, 2, 0,  0, 60, chord },
    { 45.5,  0.5, 5, 5,  1, 58, scale },
    { 46.0,  0.9, 2, 1,  0, 56, chord },
    { 46.0,  0.5, 5, 4,  1, 56, scale },
    { 46.5, 1.25, 5, 2,  1, 54, scale },
    { 47.0,  0.9, 2, 2,  0, 58, chord },
    { 48.0, 3.75, 0, 0, -2, 84, chord },
    { 48.0, 3.75, 1, 2, -1, 68, chord },
    { 48.5, 3.25, 3, 3,  0, 54, chord },
    { 49.0,  0.9, 2, 1,  0, 62, chord },
    { 49.0,  1.0, 4, 4,  1, 82, scale },
    { 50.0,  0.9, 2, 2,  0, 58, chord },
    { 50.0,  1.0, 4, 7,  1, 88, scale },
    { 51.0,  0.9, 2, 1,  0, 60, chord },
    { 51.0,  1.0, 4, 6,  1, 80, scale },
    { 52.0, 3.75, 0, 2, -2, 80, chord },
    { 52.0, 3.75, 1, 2, -1, 64, chord },
    { 52.0,  2.0, 4, 4,  1, 82, scale },
    { 52.5, 3.25, 3, 3,  0, 54, chord },
    { 53.0,  0.9, 2, 0,  0, 60, chord },
    { 54.0,  0.9, 2, 1,  0, 56, chord },
    { 54.0,  1.0, 4, 5,  1, 76, scale },
    { 55.0,  0.9, 2, 2,  0, 58, chord },
    { 55.0,  1.0, 4, 4,  1, 74, scale },
    { 56.0, 3.75, 0, 1, -2, 80, chord },
    { 56.0, 3.75, 1, 2, -1, 68, chord },
    { 56.0,  2.0, 4, 2,  1, 78, scale },
    { 56.5, 3.25, 3, 3,  0, 54, chord },
    { 57.0,  0.9, 2, 1,  0, 62, chord },
    { 58.0,  0.9, 2, 2,  0, 58, chord },
    { 58.0,  1.0, 4, 1,  1, 72, scale },
    { 59.0,  0.9, 2, 1,  0, 60, chord },
    { 59.0,  1.0, 4, 2,  1, 74, scale },
    { 60.0, 3.75, 0, 0, -2, 80, chord },
    { 60.0, 3.75, 1, 2, -1, 64, chord },
    { 60.0, 3.75, 4, 0,  1, 76, scale },
    { 60.5, 2.25, 3, 2,  0, 54, chord },
    { 60.5,  1.5, 6, 3,  1, 58, chord },
    { 61.0,  0.9, 2, 0,  0, 60, chord },
    { 61.0,  0.5, 5, 2,  2, 58, scale },
    { 61.5,  0.5, 5, 1,  2, 54, scale },
    { 62.0,  0.9, 2, 1,  0, 56, chord },
    { 62.0, 1.75, 5, 0,  2, 52, scale },
    { 63.0,  0.9, 2, 2,  0, 58, chord },
};

// A motif sinking through three echo registers over a deep bass; the water plucks may drop out.
constexpr NoteSpec sunkenRuins[] = {
    {  0.0, 7.75, 0, 0, -2, 80, chord },
    {  0.0, 3.75, 1, 2, -1, 56, chord },
    {  0.5,  0.5, 2, 4,  0, 72, scale },
    {  1.0, 1.25, 2, 2,  0, 66, scale },
    { 1.75, 0.25, 5, 4,  0, 70, chord },
    {  2.0,  0.5, 3, 4,  1, 68, scale },
    {  2.5, 1.25, 3, 2,  1, 62, scale },
    { 3.25, 0.25, 5, 6,  0, 64, chord },
    {  4.0, 3.75, 1, 3, -1, 54, chord },
    {  4.0,  0.5, 4, 4,  2, 64, scale },
    {  4.5, 1.25, 4, 2,  2, 58, scale },
    {  5.5, 0.25, 5, 4,  0, 66, chord },
    {  6.0, 1.75, 2, 1,  0, 60, scale },
    {  7.0, 0.25, 5, 2,  1, 58, chord },
};

// Bass weight, a ticking pulse, two gears turning against each other and a chime.
constexpr NoteSpec clockworkDream[] = {
    {  0.0, 1.75, 0, 0, -2, 92, chord },
    {  0.0, 0.15, 1, 4,  0, 76, chord },
    {  0.0,  1.0, 4, 4,  1, 70, chord },
    {  0.5,  0.4, 2, 0,  0, 72, chord },
    { 0.75,  0.2, 3, 3,  0, 66, chord },
    {  1.0, 0.15, 1, 3,  0, 64, chord },
    {  1.5,  0.4, 2, 1,  0, 70, chord },
    { 1.75,  0.2, 3, 2,  0, 64, chord },
    {  2.0, 1.75, 0, 2, -2, 86, chord },
    {  2.0, 0.15, 1, 4,  0, 74, chord },
    { 2.25,  0.5, 4, 8,  0, 62, scale },
    {  2.5,  0.4, 2, 2,  0, 72, chord },
    { 2.75,  0.2, 3, 1,  0, 64, chord },
    {  3.0, 0.15, 1, 3,  0, 62, chord },
    {  3.5,  0.4, 2, 1,  0, 68, chord },
    {  3.5,  0.5, 4, 5,  0, 60, chord },
    { 3.75,  0.2, 3, 2,  0, 62, chord },
};

// Root and open fifth, an airy pad, a harp sweep and answer, two temple bells.
constexpr NoteSpec skyTemple[] = {
    {  0.0,  7.8, 0, 0, -2, 78, chord },
    {  0.0,  7.8, 1, 2, -1, 64, chord },
    {  0.0,  2.0, 6, 3,  1, 80, chord },
    {  0.5, 7.25, 2, 4,  1, 54, chord },
    {  1.0, 0.25, 3, 0,  0, 70, chord },
    { 1.25, 0.25, 3, 1,  0, 72, chord },
    {  1.5, 0.25, 4, 2,  0, 74, chord },
    { 1.75, 0.25, 4, 3,  0, 76, chord },
    {  2.0, 0.25, 5, 4,  0, 78, chord },
    { 2.25,  1.5, 5, 5,  0, 82, chord },
    {  4.0,  3.0, 6, 2,  1, 74, chord },
    {  5.0,  1.0, 4, 3,  0, 68, chord },
    {  5.5,  1.5, 5, 4,  0, 72, chord },
};

// A half-note walking bass, off-beat piano chords, a counterline and upper answers.
constexpr NoteSpec moonlitVillage[] = {
    { 0.0, 1.9, 0, 0, -2, 84, chord },
    { 0.0, 1.5, 6, 7,  0, 72, scale },
    { 1.0, 0.9, 1, 2, -1, 62, chord },
    { 1.0, 1.9, 2, 1,  0, 60, chord },
    { 2.0, 1.9, 0, 2, -2, 78, chord },
    { 2.0, 1.0, 5, 5,  0, 64, scale },
    { 3.0, 1.0, 3, 3,  0, 58, chord },
    { 3.5, 0.5, 4, 4,  1, 70, scale },
    { 4.0, 1.9, 0, 0, -2, 82, chord },
    { 5.0, 0.9, 1, 2, -1, 60, chord },
    { 5.0, 1.9, 2, 1,  0, 58, chord },
    { 6.0, 1.9, 0, 1, -2, 76, chord },
    { 6.0, 1.0, 5, 3,  0, 62, scale },
    { 7.0, 0.9, 4, 2,  1, 66, scale },
};

// Drone and dotted pulse with mechanisms; the modal fragments (the last five) may drop out.
constexpr NoteSpec ancientMachine[] = {
    {  0.0,  3.9, 0, 0, -2,  84, chord },
    {  0.0,  0.2, 1, 0, -1, 100, chord },
    {  0.5,  0.2, 2, 2, -1,  76, chord },
    { 0.75,  0.2, 1, 0, -1,  82, chord },
    {  1.0, 0.15, 3, 3,  0,  70, chord },
    {  1.5,  0.2, 1, 0, -1,  90, chord },
    {  2.0,  0.2, 2, 2, -1,  74, chord },
    { 2.25,  0.2, 1, 0, -1,  80, chord },
    {  2.5, 0.15, 3, 4,  0,  68, chord },
    {  3.0,  0.2, 1, 0, -1,  94, chord },
    { 3.25,  0.2, 2, 1, -1,  72, chord },
    {  3.5, 0.15, 3, 3,  0,  66, chord },
    { 1.25,  0.5, 4, 3,  0,  74, scale },
    { 1.75, 0.75, 4, 1,  0,  70, scale },
    { 2.75, 0.25, 4, 6, -1,  66, scale },
    {  3.0, 0.25, 5, 3,  1,  58, scale },
    {  3.5, 0.25, 5, 1,  1,  54, scale },
};

//==============================================================================
void appendNotes (Performance& performance, NoteRows rows)
{
    // Walks the rows in table order and appends one note per row. Ids and setChance numbers
    // therefore follow this order.
    for (const auto& row : rows)
    {
        NoteEvent note;
        // The id number is the note count before the push plus one, so it continues across calls.
        // Rainlit Home's 16 generated bars hold 80 notes, note-1 to note-80, so the first
        // rainlitHome row becomes note-81.
        note.id = "note-" + juce::String ((int) performance.notes.size() + 1);
        note.startBeat = row.startBeat;
        note.durationBeats = row.durationBeats;
        note.voiceId = row.voiceId;
        note.velocity = row.velocity;
        note.octave = row.octave;
        // Only these fields come from the row. Every other NoteEvent field keeps its default until
        // setChance or another step changes it.
        note.target.basis = row.basis;
        note.target.index = row.index;
        // The note is moved in, leaving the local to be rebuilt on the next row.
        performance.notes.push_back (std::move (note));
    }
}

// Appends one sustain hold to the Pattern. Callers pass the start, the length in beats and the
// controller value.
void appendPedal (Performance& performance, double startBeat, double durationBeats, int value)
{
    PedalEvent pedal;
    // Numbered like notes, from the pedal count before the push, so the first hold of a Pattern is
    // pedal-1.
    pedal.id = "pedal-" + juce::String ((int) performance.pedal.size() + 1);
    pedal.startBeat = startBeat;
    pedal.durationBeats = durationBeats;
    pedal.value = value;
    performance.pedal.push_back (std::move (pedal));
}

// Makes a Pattern with numbered voices and the given rows. Quantization, the modifiers and
// repeatCount keep their struct defaults unless the caller changes them afterwards.
Performance makePerformance (const juce::String& name, const juce::String& category, int voiceCount,
                             NoteRows rows, double lengthBeats)
{
    Performance performance;
    performance.name = name;
    performance.category = category;
    // Every row should end by lengthBeats. Seven-Eight Riff's last row starts at 3.0 and lasts
    // 0.4, ending at 3.4 within its 3.5 beats.
    performance.lengthBeats = lengthBeats;

    // Voice ids run from 0 to voiceCount - 1, labelled "Voice 1" upward, so id 0 is "Voice 1". The
    // count passed must cover the highest voiceId in the rows: Grand Current reaches voice 7 and
    // asks for 8.
    for (int id = 0; id < voiceCount; ++id)
        performance.voices.push_back ({ id, "Voice " + juce::String (id + 1) });

    // Notes are appended after the voices so the Pattern is complete when returned, but
    // appendNotes itself reads only the note count.
    appendNotes (performance, rows);
    return performance;
}

/** Replaces the whole voice list; ids run from 0 in the order given. */
void nameVoices (Performance& performance, std::initializer_list<const char*> names)
{
    // The numbered voices from makePerformance are dropped, so the list of names must cover every
    // voiceId already or later used by the notes.
    performance.voices.clear();

    // Each id is the list size before the push, so names get 0, 1, 2 ... in the order given,
    // matching the numbering makePerformance used.
    for (auto* name : names)
        performance.voices.push_back ({ (int) performance.voices.size(), name });
}

/** Note numbers count from 1 in append order: firstNumber, firstNumber + step, ... */
void setChance (Performance& performance, int firstNumber, int step, double chance, double importance)
{
    // Counts in size_t from firstNumber by step and stops once past the last note, so numbers
    // beyond the note count are simply not reached. Grain Constellation passes 2 and 2 over its 10
    // rows, which touches notes 2, 4, 6, 8 and 10.
    for (auto number = (size_t) firstNumber; number <= performance.notes.size(); number += (size_t) step)
    {
        // Numbers start at 1 while the vector starts at 0, hence the minus one.
        auto& note = performance.notes[number - 1];
        // Chance and importance are set together on each chosen note; the remaining notes keep
        // their defaults.
        note.chance = chance;
        note.importance = importance;
    }
}

//==============================================================================
// Generated bars: five notes per 4-beat bar, then that bar's pedal event.

void appendRainlitBars (Performance& performance)
{
    // One pass per entry of the degree table, so the table's length sets the number of bars: 16
    // bars here, matching Rainlit Home's 64 beats.
    for (int k = 0; k < (int) std::size (rainlitBassDegrees); ++k)
    {
        // Bar k starts at beat 4k, so bar 5 starts at beat 20.
        const auto s = 4.0 * k;
        // The bass takes its chord index from the table and loses 2 velocity per bar within each
        // group of four. For k = 5, the bass plays index 2 at beat 20 with velocity 84 - 2 * 1 =
        // 82. Voices 1 and 2 strike two dyads, on the bar's first and third beats.
        const NoteSpec bar[] = {
            { s,       3.75, 0, rainlitBassDegrees[k], -2, 84 - 2 * (k % 4), chord },
            { s,       1.75, 1, 2,                     -1, 72,               chord },
            { s,       1.75, 2, 0,                      0, 66,               chord },
            { s + 2.0, 1.75, 1, 1,                     -1, 68,               chord },
            { s + 2.0, 1.75, 2, 3,                      0, 64,               chord },
        };
        // The five notes go in before the bar's pedal, but notes and pedals keep separate
        // counters, so the ids do not interleave.
        appendNotes (performance, bar);
        // Each hold lasts 3.8 beats, so it lifts 0.2 beats before the next bar's hold begins at s
        // + 4.
        appendPedal (performance, s, 3.8, 108);
    }
}

// Same bar scheme as appendRainlitBars, over 24 bars, with a brighter stretch in the middle.
void appendSummitBars (Performance& performance)
{
    for (int k = 0; k < (int) std::size (summitBassDegrees); ++k)
    {
        const auto s = 4.0 * k;
        // Bars with k from 12 to 19, the thirteenth to the twentieth, count as the peak, covering
        // beats 48 to 80.
        const auto peak = k >= 12 && k <= 19;
        // In peak bars the bass rises from 88 to 90 velocity, and voice 3's note moves up one
        // octave and from 72 to 74 velocity. The other three notes are the same in every bar.
        const NoteSpec bar[] = {
            { s,       1.5,  0, summitBassDegrees[k], -2,            peak ? 90 : 88, chord },
            { s,       0.65, 1, 0,                    -1,            72,             chord },
            { s + 1.0, 0.65, 2, 1,                     0,            68,             chord },
            { s + 2.0, 0.65, 3, 2,                     peak ? 1 : 0, peak ? 74 : 72, chord },
            { s + 3.0, 0.75, 2, 3,                     0,            66,             chord },
        };
        appendNotes (performance, bar);
        // A 3.7-beat hold at value 96, lifting 0.3 beats before the next bar.
        appendPedal (performance, s, 3.7, 96);
    }
}

// Same bar scheme over 32 bars, with indices that rotate with the bar number.
void appendSeasonsBars (Performance& performance)
{
    for (int k = 0; k < (int) std::size (seasonsBassDegrees); ++k)
    {
        const auto s = 4.0 * k;
        // The bass drops from 82 to 78 in every eighth bar (k = 7, 15, 23, 31). k % 3 makes voice
        // 1's second note cycle through indices 0, 1, 2 and voice 3 through 1, 2, 3. For k = 4, s
        // = 16: voice 1 plays index 1 at beat 18.25 and voice 3 plays index 2 at 17.5.
        const NoteSpec bar[] = {
            { s,        3.75, 0, seasonsBassDegrees[k], -2, k % 8 == 7 ? 78 : 82, chord },
            { s + 0.5,  1.25, 1, 0,                     -1, 66,                   chord },
            { s + 2.25, 1.25, 1, k % 3,                 -1, 64,                   chord },
            { s,        3.75, 2, 2,                      0, 62,                   chord },
            { s + 1.5,  1.75, 3, k % 3 + 1,              0, 64,                   chord },
        };
        appendNotes (performance, bar);
        // This hold ends at s + 3.75, a quarter beat before the next bar.
        appendPedal (performance, s, 3.75, 100);
    }
}

//==============================================================================
std::vector<Performance> buildLibrary()
{
    // Entries are stored in call order, and that order is what initialPatternIndex counts in.
    std::vector<Performance> library;
    // Exactly 47 add calls follow, so the vector never grows past this reservation while being
    // filled.
    library.reserve (47);

    // Takes the Pattern by value and moves it into the library, so each finished local is handed
    // over without a second copy.
    const auto add = [&library] (Performance performance) { library.push_back (std::move (performance)); };

    add (makePerformance ("Held Corners", chordRhythms, 4, heldCorners, 4.0));
    add (makePerformance ("Offbeat Windows", chordRhythms, 4, offbeatWindows, 4.0));
    {
        // Patterns that need more than makePerformance gives are built in a local block,
        // completed, then moved in.
        auto p = makePerformance ("Pedal Bloom", chordRhythms, 5, pedalBloom, 4.0);
        // One full-value hold covering the bar, ending 0.2 beats before the 4-beat loop repeats.
        appendPedal (p, 0.0, 3.8, 127);
        add (std::move (p));
    }
    add (makePerformance ("Cascading Thirds", piano, 4, cascadingThirds, 4.0));
    add (makePerformance ("Open Fifth Current", piano, 5, openFifthCurrent, 4.0));
    add (makePerformance ("Quiet Contrary", piano, 6, quietContrary, 4.0));
    add (makePerformance ("Lantern Ostinato", ostinatos, 4, lanternOstinato, 4.0));
    add (makePerformance ("Orbiting Sixteenths", arpeggiators, 4, orbitingSixteenths, 4.0));
    add (makePerformance ("Rolling Tensions", arpeggiators, 5, rollingTensions, 4.0));
    {
        auto p = makePerformance ("Grand Current", piano, 8, grandCurrent, 4.0);
        appendPedal (p, 0.0, 3.85, 127);
        add (std::move (p));
    }
    add (makePerformance ("Walking Foundation", piano, 7, walkingFoundation, 4.0));
    add (makePerformance ("Split Horizon", piano, 8, splitHorizon, 4.0));
    // An 8-beat Pattern: its table's rows run from beat 0 up to the last at 7.0, lasting 0.75
    // beats.
    add (makePerformance ("Root Relay", basslines, 3, rootRelay, 8.0));
    add (makePerformance ("Walking Lantern", basslines, 3, walkingLantern, 8.0));
    add (makePerformance ("Fifth Pulse", basslines, 2, fifthPulse, 4.0));
    add (makePerformance ("Two-Note Beacon", melodiesAndHooks, 2, twoNoteBeacon, 8.0));
    add (makePerformance ("Rising Reply", melodiesAndHooks, 3, risingReply, 8.0));
    add (makePerformance ("High Window", melodiesAndHooks, 3, highWindow, 8.0));
    add (makePerformance ("Offbeat Neon", chordRhythms, 4, offbeatNeon, 4.0));
    add (makePerformance ("Rave Staircase", chordRhythms, 5, raveStaircase, 4.0));
    add (makePerformance ("Syncopated Glass", chordRhythms, 5, syncopatedGlass, 4.0));
    {
        // Two holds, one per four-beat half, each lifting 0.15 beats before the next starts.
        auto p = makePerformance ("Ballad Answer", piano, 6, balladAnswer, 8.0);
        appendPedal (p, 0.0, 3.85, 127);
        appendPedal (p, 4.0, 3.85, 127);
        add (std::move (p));
    }
    add (makePerformance ("Cinematic Memory", piano, 8, cinematicMemory, 8.0));
    {
        auto p = makePerformance ("Falling Light", piano, 5, fallingLight, 8.0);
        appendPedal (p, 0.0, 7.8, 112);
        add (std::move (p));
    }
    {
        // Built with no rows ({}), so the generated bars come first and the authored rows follow
        // them.
        auto p = makePerformance ("Rainlit Home", piano, 6, {}, 64.0);
        // Six names for the six voices makePerformance numbered; the authored rows use voices 3, 4
        // and 5 on top of the bars' 0 to 2.
        nameVoices (p, { "Bass", "Left Hand", "Piano Body", "Inner Answer", "Long Melody", "High Echo" });
        // Adds the 16 bars' notes and pedals before the authored rows, which fixes their ids at
        // note-1 to note-80.
        appendRainlitBars (p);
        appendNotes (p, rainlitHome);
        // humanize is set only after all notes are in; the remaining modifiers keep their
        // defaults.
        p.humanize = 0.14;
        add (std::move (p));
    }
    {
        auto p = makePerformance ("Distant Summit", piano, 7, {}, 96.0);
        // Seven names; the generated bars use voices 0 to 3, and the rows after them use 4 to 6.
        nameVoices (p, { "Bass Path", "Low Arpeggio", "Middle Arpeggio", "High Arpeggio",
                         "Summit Melody", "Countermelody", "Peak Light" });
        appendSummitBars (p);
        appendNotes (p, distantSummit);
        p.humanize = 0.08;
        add (std::move (p));
    }
    {
        auto p = makePerformance ("Turning Seasons", piano, 7, {}, 128.0);
        nameVoices (p, { "Ground Bass", "Low Counterpoint", "Warm Harmony", "Upper Counterpoint",
                         "Season Melody", "Distant Reply", "Closing Light" });
        // 32 bars, 160 notes and 32 holds go in before the turningSeasons rows.
        appendSeasonsBars (p);
        appendNotes (p, turningSeasons);
        p.humanize = 0.18;
        add (std::move (p));
    }
    add (makePerformance ("Space Chop", chordRhythms, 4, spaceChop, 4.0));
    add (makePerformance ("Dub Echo", chordRhythms, 4, dubEcho, 4.0));
    add (makePerformance ("Bass Reply", chordRhythms, 5, bassReply, 4.0));
    add (makePerformance ("Eightfold Lift", ostinatos, 4, eightfoldLift, 4.0));
    add (makePerformance ("Techno Prism", arpeggiators, 5, technoPrism, 4.0));
    add (makePerformance ("Stab Engine", ostinatos, 5, stabEngine, 4.0));
    add (makePerformance ("Tresillo Keys", chordRhythms, 4, tresilloKeys, 4.0));
    // Five beats long; the last row starts at 4.5 and lasts 0.14, so it ends at 4.64.
    add (makePerformance ("Five-Step Chug", metalGuitar, 2, fiveStepChug, 5.0));
    add (makePerformance ("Seven-Eight Riff", metalGuitar, 3, sevenEightRiff, 3.5));
    add (makePerformance ("Palm-Mute Gallop", metalGuitar, 3, palmMuteGallop, 4.0));
    add (makePerformance ("Delayed Spark", padsAndTextures, 5, delayedSpark, 8.0));
    {
        auto p = makePerformance ("Grain Constellation", padsAndTextures, 6, grainConstellation, 4.0);
        // Set after the rows so that setChance can address notes by the number appendNotes gave
        // them.
        p.humanize = 0.25;
        // Notes 2, 4, 6, 8 and 10 are the even rows of the table: the short high grains after the
        // anchor, each with chance 0.72 and importance 0.3.
        setChance (p, 2, 2, 0.72, 0.3);
        add (std::move (p));
    }
    {
        auto p = makePerformance ("Ambient Tails", padsAndTextures, 6, ambientTails, 8.0);
        // An 8-beat Pattern under a single 7.8-beat hold.
        appendPedal (p, 0.0, 7.8, 96);
        add (std::move (p));
    }
    {
        auto p = makePerformance ("Forest Memory", gameAtmospheres, 7, forestMemory, 8.0);
        // Renames the seven voices after the notes are in; notes keep their numeric voiceIds, so
        // only the labels change.
        nameVoices (p, { "Bass Drone", "Low Pad", "Warm Pad", "Chord Colour", "Counterline", "Pluck Answer", "Bell Spark" });
        appendPedal (p, 0.0, 3.85, 100);
        appendPedal (p, 4.0, 3.85, 100);
        p.humanize = 0.08;
        add (std::move (p));
    }
    {
        auto p = makePerformance ("Verdant Journey", gameAtmospheres, 7, verdantJourney, 64.0);
        nameVoices (p, { "Bass Foundation", "Open Fifth", "Left Hand Motion", "Inner Voice",
                         "Long Melody", "Melody Echo", "Phrase Light" });

        // One 3.8-beat hold at the start of each of the 16 four-beat bars, covering the 64 beats.
        for (int k = 0; k < 16; ++k)
            appendPedal (p, 4.0 * k, 3.8, 104);

        p.humanize = 0.1;
        add (std::move (p));
    }
    {
        auto p = makePerformance ("Sunken Ruins", gameAtmospheres, 6, sunkenRuins, 8.0);
        nameVoices (p, { "Deep Bass", "Submerged Pad", "Low Echo", "Mid Echo", "High Echo", "Water Pluck" });
        p.humanize = 0.12;
        // Numbers 5, 8, 11 and 14 pick the four voice-5 rows of the 14-row table, the water
        // plucks.
        setChance (p, 5, 3, 0.82, 0.4);
        add (std::move (p));
    }
    {
        auto p = makePerformance ("Clockwork Dream", gameAtmospheres, 5, clockworkDream, 4.0);
        nameVoices (p, { "Bass Weight", "Clock Pulse", "Left Gear", "Right Gear", "Glass Chime" });
        // The only Pattern in this library whose swing differs from the default.
        p.swing = 0.1;
        add (std::move (p));
    }
    {
        auto p = makePerformance ("Sky Temple", gameAtmospheres, 7, skyTemple, 8.0);
        nameVoices (p, { "Root Pedal", "Open Fifth", "Air Pad", "Low Harp", "Mid Harp", "High Harp", "Temple Bell" });
        appendPedal (p, 0.0, 7.85, 96);
        add (std::move (p));
    }
    {
        auto p = makePerformance ("Moonlit Village", gameAtmospheres, 7, moonlitVillage, 8.0);
        nameVoices (p, { "Walking Bass", "Left Hand", "Piano Body", "Inner Voice", "Upper Answer", "Counterline", "Phrase Light" });
        appendPedal (p, 0.0, 3.8, 112);
        appendPedal (p, 4.0, 3.8, 112);
        p.humanize = 0.16;
        add (std::move (p));
    }
    {
        auto p = makePerformance ("Ancient Machine", gameAtmospheres, 6, ancientMachine, 4.0);
        nameVoices (p, { "Ancient Drone", "Machine Pulse", "Low Mechanism", "High Mechanism", "Modal Fragment", "Signal Echo" });
        p.humanize = 0.1;
        // From note 13 with step 1 to the last of the 17 rows: the five modal-fragment notes on
        // voices 4 and 5.
        setChance (p, 13, 1, 0.78, 0.35);
        add (std::move (p));
    }

    return library;
}

// Must stay in step with the order of add calls in buildLibrary. Inserting a Pattern earlier in
// that order would make the first project start from a different Pattern.
constexpr size_t initialPatternIndex = 6; // "Lantern Ostinato"

} // namespace

//==============================================================================
const std::vector<Performance>& factoryPerformances()
{
    // The function-local static runs buildLibrary once on the first call, with initialization the
    // language makes safe across threads. Every later call gets the same vector.
    static const std::vector<Performance> library = buildLibrary();
    return library;
}

// Builds a project with one section that plays the Lantern Ostinato Pattern.
Project makeInitialProject()
{
    Project project;
    // Project-level settings come first; the section and its Pattern are added below.
    project.version = 7;
    project.identityName = "Main";
    project.midiChannel = 1;
    project.pitchSource = PitchSourceMode::scale;
    project.scale.root = 0;
    project.scale.name = "Major";
    project.previewChord = "Cmaj7";
    // The section plays in loopSection mode; its single Pattern comes from the shared factory
    // list.
    project.sectionPlaybackMode = SectionPlaybackMode::loopSection;

    Section section;
    section.name = "Section 1";
    section.repeatCount = 1;
    // Goes through factoryPerformances, so the first call here also builds the whole library.
    section.sequence.push_back (factoryPerformances()[initialPatternIndex]);

    project.sections.push_back (std::move (section));
    // Index 0 points at the only section, the one pushed just above.
    project.activeSectionIndex = 0;
    return project;
}

} // namespace Tessary::PerformanceLibrary
