/*
 * Turns script text into calls on a PluginHarness. run walks the lines. runLine strips a "#"
 * comment, expands ${NAME} references and splits the rest into words. runCommand then dispatches
 * on the lowercased first word. The local read helpers check each number before it reaches the
 * harness, so a malformed word fails the line with a message instead of silently becoming 0. Each
 * failure travels back up as a juce::Result, gaining the command name in runLine and the line
 * number in run, and the first one ends the run. Reports go to the output stream given at
 * construction.
 */
#include "HostScript.h"

#include "HarnessOutput.h"
#include "MidiMessageText.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace TessaryHost
{
namespace
{

// Replaces each ${NAME} with the variable's value, or with nothing when it is unset. Scanning
// resumes after each match, so a value containing "${" is not expanded again. A "${" with no later
// "}" ends the scan and is kept literally: with X set to 1, "a${X}b${Y" becomes "a1b${Y".
juce::String expandEnvironment (const juce::String& line)
{
    juce::String result;
    auto rest = line;

    while (true)
    {
        const auto start = rest.indexOf ("${");
        const auto end = start < 0 ? -1 : rest.indexOfChar (start + 2, '}');

        if (end < 0)
            return result + rest;

        const auto name = rest.substring (start + 2, end);
        result << rest.substring (0, start) << juce::SystemStats::getEnvironmentVariable (name, {});
        rest = rest.substring (end + 1);
    }
}

// Cuts the line at the first "#" outside double quotes, and each quote flips the quoted state: in
// echo "a#b" # note, only the second "#" starts the comment. This runs before environment
// expansion, so a "#" that comes from a variable's value is kept.
juce::String stripComment (const juce::String& line)
{
    bool quoted = false;

    for (int i = 0; i < line.length(); ++i)
    {
        if (line[i] == '"')
            quoted = ! quoted;
        else if (line[i] == '#' && ! quoted)
            return line.substring (0, i);
    }

    return line;
}

// Splits on spaces and tabs, with double quotes grouping a word, then drops the quotes, so "a b"
// stays one word. Empty strings are removed before unquoting, so a written "" survives as an empty
// argument.
juce::StringArray splitWords (const juce::String& line)
{
    juce::StringArray words;
    words.addTokens (line, " \t", "\"");
    words.removeEmptyStrings();

    for (auto& word : words)
        word = word.unquoted();

    return words;
}

// Checks that the argument count lies in low..high inclusive; form is the usage text shown when it
// does not.
juce::Result needArgs (const juce::StringArray& args, int low, int high, const juce::String& form)
{
    if (args.size() < low || args.size() > high)
        return juce::Result::fail ("usage: " + form);

    return juce::Result::ok();
}

// Accepts an optional leading "-" followed by 1 to 18 decimal digits. Eighteen digits stay below
// the int64 limit, so getLargeIntValue cannot overflow. A "+" sign, a space or an empty word is
// rejected.
bool readInt64 (const juce::String& word, juce::int64& value)
{
    const auto digits = word.startsWithChar ('-') ? word.substring (1) : word;

    if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
        return false;

    value = word.getLargeIntValue();
    return true;
}

// Reads through readInt64 and then rejects anything outside int's range, rather than letting the
// cast wrap round.
bool readInt (const juce::String& word, int& value)
{
    juce::int64 wide = 0;

    if (! readInt64 (word, wide) || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;

    value = (int) wide;
    return true;
}

// Only digits, ".", signs and exponent letters pass the first check. The parsed value must also be
// finite, so "1e999", which overflows to infinity, is rejected.
bool readDouble (const juce::String& word, double& value)
{
    const auto text = word.trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
        return false;

    value = text.getDoubleValue();
    return std::isfinite (value);
}

// Relative paths are taken from the current working directory; absolute ones stand as given.
juce::File resolve (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Builds the message that every numeric check uses, quoting the offending word.
juce::Result badNumber (const juce::String& what, const juce::String& word)
{
    return juce::Result::fail (what + " must be a number, not \"" + word + "\"");
}

} // namespace

// Holds references only, so the harness and the stream must outlive the script.
HostScript::HostScript (PluginHarness& harnessToUse, juce::OutputStream& outputToUse)
    : harness (harnessToUse), output (outputToUse)
{
}

// Adds a newline only when the text lacks one. It flushes so that each report appears before the
// next command runs.
void HostScript::print (const juce::String& text)
{
    output << text;

    if (! text.endsWithChar ('\n'))
        output << "\n";

    output.flush();
}

// Line numbers in messages count from 1. The first failing line ends the run, and the later lines
// are not executed.
juce::Result HostScript::run (const juce::StringArray& lines)
{
    for (int i = 0; i < lines.size(); ++i)
        if (auto result = runLine (lines[i]); result.failed())
            return juce::Result::fail ("line " + juce::String (i + 1) + ": " + result.getErrorMessage());

    return juce::Result::ok();
}

// Blank lines and comment-only lines produce no words and succeed. The command word is lowercased
// but its arguments keep their case, so LOAD works while file names and IDs stay as written.
juce::Result HostScript::runLine (const juce::String& line)
{
    auto words = splitWords (expandEnvironment (stripComment (line)));

    if (words.isEmpty())
        return juce::Result::ok();

    const auto command = words[0].toLowerCase();
    words.remove (0);

    if (auto result = runCommand (command, words); result.failed())
        return juce::Result::fail (command + ": " + result.getErrorMessage());

    return juce::Result::ok();
}

// Dispatches by comparing the command to each name in turn; runLine prefixes the command name to
// any failure returned here. unload, info and clear-output ignore any words after the command.
juce::Result HostScript::runCommand (const juce::String& command, const juce::StringArray& args)
{
    if (command == "load")
        return load (args);

    if (command == "unload")
    {
        harness.unload();
        return juce::Result::ok();
    }

    if (command == "info")
    {
        if (! harness.isLoaded())
            return juce::Result::fail ("no plug-in is loaded");

        // The harness description comes first, then the VST3 factory and LV2 bundle sections, each
        // only when the loaded plug-in's format supplies one.
        auto text = harness.describe().toText();

        if (const auto& factory = harness.getVst3FactoryInfo())
            text << factory->toText();

        if (const auto& bundle = harness.getLv2BundleInfo())
            text << bundle->toText();

        print (text);
        return juce::Result::ok();
    }

    if (command == "prepare")
    {
        if (auto r = needArgs (args, 2, 2, "prepare SAMPLE_RATE BLOCK_SIZE"); r.failed())
            return r;

        double rate = 0.0;
        int size = 0;

        if (! readDouble (args[0], rate))
            return badNumber ("the sample rate", args[0]);

        if (! readInt (args[1], size))
            return badNumber ("the block size", args[1]);

        // The harness decides whether the checked rate and size are acceptable, and its Result
        // becomes the command's.
        return harness.prepare (rate, size);
    }

    if (command == "tempo")
    {
        double bpm = 0.0;

        if (auto r = needArgs (args, 1, 1, "tempo BPM"); r.failed())
            return r;

        return readDouble (args[0], bpm) ? harness.setTempo (bpm) : badNumber ("the tempo", args[0]);
    }

    if (command == "timesig")
    {
        int numerator = 0, denominator = 0;

        if (auto r = needArgs (args, 2, 2, "timesig NUMERATOR DENOMINATOR"); r.failed())
            return r;

        // A bad word in either position reports both words together, e.g. the time signature must
        // be a number, not "3 x".
        if (! readInt (args[0], numerator) || ! readInt (args[1], denominator))
            return badNumber ("the time signature", args.joinIntoString (" "));

        return harness.setTimeSignature (numerator, denominator);
    }

    if (command == "position")
    {
        double beats = 0.0;

        if (auto r = needArgs (args, 1, 1, "position BEATS"); r.failed())
            return r;

        if (! readDouble (args[0], beats))
            return badNumber ("the position", args[0]);

        harness.setPositionInBeats (beats);
        return juce::Result::ok();
    }

    if (command == "position-samples")
    {
        juce::int64 samples = 0;

        if (auto r = needArgs (args, 1, 1, "position-samples SAMPLES"); r.failed())
            return r;

        if (! readInt64 (args[0], samples))
            return badNumber ("the position", args[0]);

        harness.setPositionInSamples (samples);
        return juce::Result::ok();
    }

    if (command == "play" || command == "stop")
    {
        // play and stop take no arguments; the usage shown is just the command word.
        if (auto r = needArgs (args, 0, 0, command); r.failed())
            return r;

        harness.setPlaying (command == "play");
        return juce::Result::ok();
    }

    if (command == "midi")
    {
        int offset = 0;
        juce::MidiMessage message;

        // A message needs at least one word after the offset, so fewer than two arguments fail
        // before any parsing.
        if (args.size() < 2)
            return juce::Result::fail ("usage: midi OFFSET MESSAGE...");

        if (! readInt (args[0], offset))
            return badNumber ("the offset", args[0]);

        // Every word after the offset goes to MidiMessageText::parse, which fills message or
        // returns its own failure.
        if (auto r = MidiMessageText::parse (juce::StringArray (args.begin() + 1, args.size() - 1), message); r.failed())
            return r;

        return harness.addInputEventToNextBlock (offset, message);
    }

    if (command == "run")
    {
        // size stays 0 when BLOCK_SIZE is omitted, and that 0 is what the harness receives.
        int blocks = 0, size = 0;

        if (auto r = needArgs (args, 1, 2, "run BLOCKS [BLOCK_SIZE]"); r.failed())
            return r;

        if (! readInt (args[0], blocks))
            return badNumber ("the number of blocks", args[0]);

        if (args.size() > 1 && ! readInt (args[1], size))
            return badNumber ("the block size", args[1]);

        // The counters are read before running, so the summary covers this run alone: if the block
        // count goes from 10 to 14, it reads blocks 10 to 13.
        const auto firstBlock = harness.getBlocksProcessed();
        const auto firstSample = harness.getSamplesProcessed();
        const auto eventsBefore = harness.getOutputEvents().size();

        if (auto r = harness.run (blocks, size); r.failed())
            return r;

        const auto& playHead = harness.getPlayHead();
        // The events figure is how much the output list grew during this run; the beat position is
        // printed with six decimals.
        print ("ran blocks " + juce::String (firstBlock) + " to " + juce::String (harness.getBlocksProcessed() - 1)
               + ", samples " + juce::String (firstSample) + " to " + juce::String (harness.getSamplesProcessed() - 1)
               + ": " + juce::String ((int) (harness.getOutputEvents().size() - eventsBefore)) + " events out, peak "
               + juce::String (harness.getOutputPeak()) + ", transport " + (playHead.isPlaying() ? "playing" : "stopped")
               + " at beat " + juce::String (playHead.getPositionInBeats(), 6));
        return juce::Result::ok();
    }

    if (command == "param")
    {
        double value = 0.0;

        if (auto r = needArgs (args, 2, 2, "param ID VALUE"); r.failed())
            return r;

        if (! readDouble (args[1], value))
            return badNumber ("the value", args[1]);

        // The value is narrowed to float, and its range is left for the harness to judge.
        return harness.setParameter (args[0], (float) value);
    }

    if (command == "param-text")
    {
        if (args.size() < 2)
            return juce::Result::fail ("usage: param-text ID TEXT...");

        // Words after the ID are rejoined with single spaces, so runs of unquoted spaces collapse;
        // quote the text to keep it exactly.
        return harness.setParameterText (args[0], juce::StringArray (args.begin() + 1, args.size() - 1).joinIntoString (" "));
    }

    if (command == "save-state" || command == "load-state")
    {
        if (auto r = needArgs (args, 1, 1, command + " FILE"); r.failed())
            return r;

        // Both commands take their path through resolve, so relative names follow the working
        // directory.
        return command == "save-state" ? harness.saveState (resolve (args[0])) : harness.loadState (resolve (args[0]));
    }

    if (command == "load-plugin-state")
    {
        if (auto r = needArgs (args, 1, 1, "load-plugin-state FILE"); r.failed())
            return r;

        return harness.loadPluginState (resolve (args[0]));
    }

    if (command == "show-state")
    {
        juce::MemoryBlock state;

        if (auto r = needArgs (args, 0, 0, "show-state"); r.failed())
            return r;

        // A failure from getPluginState ends the command before anything is printed.
        if (auto r = harness.getPluginState (state); r.failed())
            return r;

        const auto* bytes = static_cast<const char*> (state.getData());
        // The bytes count as text only when they are valid UTF-8 and hold no zero byte; otherwise
        // they are shown as hexadecimal. An empty state prints only its size.
        const auto isText = juce::CharPointer_UTF8::isValidString (bytes, (int) state.getSize())
                            && std::memchr (bytes, 0, state.getSize()) == nullptr;

        print ("plug-in state: " + juce::String ((int) state.getSize()) + " bytes"
               + (state.getSize() == 0 ? juce::String() : isText ? "\n" + state.toString() : "\n" + juce::String::toHexString (state.getData(), (int) state.getSize())));
        return juce::Result::ok();
    }

    if (command == "show-editor")
    {
        int milliseconds = 0;

        if (auto r = needArgs (args, 2, 3, "show-editor MILLISECONDS PNG_FILE [realtime]"); r.failed())
            return r;

        if (! readInt (args[0], milliseconds))
            return badNumber ("the time", args[0]);

        // The optional third word must be exactly "realtime" in lower case, unlike the command
        // word.
        if (args.size() == 3 && args[2] != "realtime")
            return juce::Result::fail ("usage: show-editor MILLISECONDS PNG_FILE [realtime]");

        juce::Image picture;

        if (auto r = harness.captureEditor (milliseconds, picture, args.size() == 3); r.failed())
            return r;

        const auto file = resolve (args[1]);
        // The folder is created first and any old file is removed, because
        // File::createOutputStream writes at the end of an existing file rather than replacing it.
        file.getParentDirectory().createDirectory();
        file.deleteFile();

        // A stream that cannot be opened and a PNG that fails to encode give the same failure,
        // naming the full path.
        if (auto stream = file.createOutputStream(); stream == nullptr || ! juce::PNGImageFormat().writeImageToStream (picture, *stream))
            return juce::Result::fail ("could not write " + file.getFullPathName());

        print ("editor " + juce::String (picture.getWidth()) + " x " + juce::String (picture.getHeight()) + " shown for "
               + juce::String (milliseconds) + " ms, saved to " + file.getFullPathName());
        return juce::Result::ok();
    }

    if (command == "wait")
    {
        int milliseconds = 0;

        if (auto r = needArgs (args, 1, 2, "wait MILLISECONDS [realtime]"); r.failed())
            return r;

        if (! readInt (args[0], milliseconds))
            return badNumber ("the time", args[0]);

        if (args.size() == 2 && args[1] != "realtime")
            return juce::Result::fail ("usage: wait MILLISECONDS [realtime]");

        // The presence of the second word is passed as the realtime flag; with one argument, the
        // loop runs without it.
        return harness.runMessageLoop (milliseconds, args.size() == 2);
    }

    if (command == "write-text")
    {
        if (auto r = needArgs (args, 1, 1, "write-text FILE|-"); r.failed())
            return r;

        return writeTextOutput (args[0]);
    }

    if (command == "write-midi")
    {
        if (auto r = needArgs (args, 1, 1, "write-midi FILE"); r.failed())
            return r;

        return harness.writeMidiFile (resolve (args[0]));
    }

    if (command == "clear-output")
    {
        harness.clearOutput();
        return juce::Result::ok();
    }

    if (command == "prefill")
    {
        double value = 0.0;

        if (auto r = needArgs (args, 1, 1, "prefill VALUE"); r.failed())
            return r;

        if (! readDouble (args[0], value))
            return badNumber ("the value", args[0]);

        // Narrowed to float, as param values are.
        harness.setOutputPrefill ((float) value);
        return juce::Result::ok();
    }

    if (command == "expect")
        return expect (args);

    if (command == "echo")
    {
        // Arguments are rejoined with single spaces after their quotes have been removed.
        print (args.joinIntoString (" "));
        return juce::Result::ok();
    }

    // runLine prefixes the command name, so an unrecognised word reads e.g. frob: unknown command.
    return juce::Result::fail ("unknown command");
}

// On an empty list, args[0] is an empty string in JUCE, so a bare load falls through to the usage
// failure. vst3 needs exactly one bundle path. lv2 passes the URI in args[1] unchanged; only the
// folders after it are resolved as paths.
juce::Result HostScript::load (const juce::StringArray& args)
{
    const auto kind = args[0].toLowerCase();

    if (kind == "vst3" && args.size() == 2)
        return harness.loadVst3 (resolve (args[1]));

    if (kind == "lv2" && args.size() >= 2)
    {
        juce::FileSearchPath folders;

        // Folders start at index 2, after the kind and the URI.
        for (int i = 2; i < args.size(); ++i)
        {
            const auto folder = resolve (args[i]);
            // A bundle itself may be named; LV2 searches the folder that holds bundles.
            const auto isBundle = folder.getFileExtension() == ".lv2" && folder.getChildFile ("manifest.ttl").existsAsFile();
            folders.add (isBundle ? folder.getParentDirectory() : folder);
        }

        // Like other LV2 hosts, honour LV2_PATH when no folder is named.
        if (args.size() == 2)
            for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("LV2_PATH", {}), ":", {}))
                if (folder.isNotEmpty())
                    folders.add (resolve (folder));

        return harness.loadLv2 (args[1], folders);
    }

    return juce::Result::fail ("usage: load vst3 BUNDLE | load lv2 URI [FOLDER...]");
}

// As in load, a missing first word reads as empty and ends in the usage failure. Each form also
// requires its exact argument count.
juce::Result HostScript::expect (const juce::StringArray& args)
{
    const auto what = args[0].toLowerCase();
    const auto count = (juce::int64) harness.getOutputEvents().size();
    juce::int64 wanted = 0;

    if (what == "silence" && args.size() == 1)
    {
        // The peak must be exactly 0.0f; any nonzero peak, however small, fails.
        if (harness.getOutputPeak() != 0.0f)
            return juce::Result::fail ("the audio output peaked at " + juce::String (harness.getOutputPeak()));

        return juce::Result::ok();
    }

    if ((what == "events" || what == "events-at-least") && args.size() == 2)
    {
        if (! readInt64 (args[1], wanted))
            return badNumber ("the number of events", args[1]);

        // events demands equality and events-at-least only a lower bound: with 3 events recorded,
        // expect events-at-least 2 passes while expect events 2 fails.
        if (what == "events" ? count != wanted : count < wanted)
            return juce::Result::fail (juce::String (count) + " output events, expected "
                                       + (what == "events" ? "" : "at least ") + juce::String (wanted));

        return juce::Result::ok();
    }

    return juce::Result::fail ("usage: expect silence | expect events N | expect events-at-least N");
}

// A target of "-" sends the formatted events to the script's own output stream; anything else is a
// path for the harness to write to.
juce::Result HostScript::writeTextOutput (const juce::String& target)
{
    if (target == "-")
    {
        output << HarnessOutput::formatAsText (harness.getOutputEvents());
        output.flush();
        return juce::Result::ok();
    }

    return harness.writeText (resolve (target));
}

// Plain text only: runCommand does not read it, so a command added there needs its line here as
// well.
juce::String HostScript::usage()
{
    return R"(usage: tessary-host [SCRIPT | -]       run a script file, or standard input
       tessary-host -c "COMMAND; COMMAND"  run commands given on the command line
       tessary-host --help

Hosts one VST3 or LV2 plug-in offline, drives it block by block against its own transport,
feeds it MIDI and records what comes out. One command a line; "#" starts a comment; ${NAME}
is replaced by the environment variable NAME; quote words that contain spaces. The first
failing command stops the script with exit status 1.

  load vst3 BUNDLE                 load a .vst3 bundle (a load resets the transport to
                                   120 bpm, 4/4, beat 0, stopped)
  load lv2 URI [FOLDER...]         load an LV2 by URI; each FOLDER holds bundles or is one
                                   (default: $LV2_PATH), searched before the standard places
  unload                           drop the instance
  info                             print identity, buses, MIDI abilities, parameters and the
                                   format's own view (VST3 factory, LV2 description files)
  prepare RATE BLOCK_SIZE          prepare to play; restarts the sample clock, block count,
                                   recorded output and tempo history at 0
  tempo BPM                        set the tempo (from the next block)
  timesig NUM DEN                  set the time signature
  position BEATS                   jump to a position in quarter notes
  position-samples SAMPLES         jump to a position in samples
  play | stop                      start or stop the transport; it advances while playing
  midi OFFSET MESSAGE              queue an input event for the next block at sample OFFSET;
                                   MESSAGE is one of: noteon CH NOTE VEL, noteoff CH NOTE [VEL],
                                   cc CH NUMBER VALUE, program CH NUMBER, pitchbend CH 0..16383,
                                   pressure CH VALUE, aftertouch CH NOTE VALUE, allnotesoff CH,
                                   raw HEX... (channels 1 to 16)
  run BLOCKS [BLOCK_SIZE]          process blocks (default size: the prepared one) and print a
                                   summary: events out, audio peak, transport position
  param ID VALUE                   set a parameter to a normalised value (0 to 1); ID is the
                                   plug-in's parameter ID (or the format's form of it) or its name
  param-text ID TEXT               set a parameter by one of its value texts
  save-state FILE                  write the instance's state (getStateInformation)
  load-state FILE                  restore it (setStateInformation)
  load-plugin-state FILE           give the plug-in these state bytes of its own (what show-state
                                   prints), wrapped in the host's state as the format keeps it
  show-state                       print the plug-in's own state bytes (text, or hexadecimal),
                                   unwrapped from the host's VST3 or LV2 state
  show-editor MS PNG_FILE [realtime]
                                   open the plug-in's editor in a window at the top left of
                                   the X display, run the message loop for MS milliseconds,
                                   save what the screen shows of it as a PNG, close it; with
                                   realtime, prepared blocks keep running meanwhile, paced by
                                   the clock on a thread of their own as in a host
  wait MS [realtime]               run the message loop for MS milliseconds without an editor
                                   (realtime: as for show-editor)
  write-text FILE|-                write the recorded output, one line per event:
                                   SAMPLE BLOCK OFFSET MESSAGE (MESSAGE as for midi)
  write-midi FILE                  write the recorded output as a Standard MIDI File (960 ticks
                                   per quarter note, tempo and time signature as it ran)
  clear-output                     forget the recorded events and the audio peak
  prefill VALUE                    fill output buffers with VALUE before each block (default 0)
  expect silence                   fail unless the audio output has been 0 throughout
  expect events N                  fail unless exactly N events have been recorded
  expect events-at-least N         fail unless at least N events have been recorded
  echo TEXT                        print TEXT
)";
}

} // namespace TessaryHost
