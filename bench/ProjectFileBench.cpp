// Saving and loading a library project just under the 4 MB limit, beside the framework's bare
// write and parse of the same file text. Save is the editor's whole road for the processor's
// validated project (the envelope's text streamed from the project into a hidden file that one of
// the editor's save workers writes and flushes stretch by stretch while the other hashes it, the
// rename; the replaced file's release and the folder's flush are left to the disk worker); Load is
// the reader's (regular-file read, guard, parse, envelope checks, decode, revision), after which
// the editor decodes nothing more.
//
// The framework's bare write flushes nothing to disk, while a save must: FrameworkWriteTextFlushed
// is the same write with the save's two flushes (the file before the rename, the folder after it).
// What the flushes cost is the file system's, so a save is compared with both baselines.

#include "../tests/core/ProjectCodecFixtures.h"

#include "core/JsonFormatter.h"
#include "core/ProjectFile.h"
#include "editor/ProjectFiles.h"

#include <juce_cryptography/juce_cryptography.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace
{

const Tessary::Project& largeProject()
{
    static const auto project = TessaryTest::makeProjectOfSize (Tessary::ProjectCodec::maxJsonBytes - 4096);
    return project;
}

/** A folder of its own in the temporary folder, removed when the program ends. */
const juce::File& benchFolder()
{
    struct TemporaryFolder
    {
        TemporaryFolder()
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessary-project-file-bench", "");
            folder.createDirectory();
        }

        ~TemporaryFolder() { folder.deleteRecursively(); }

        juce::File folder;
    };

    static const TemporaryFolder temporary;
    return temporary.folder;
}

juce::var envelopeOf (const Tessary::Project& project)
{
    Tessary::ProjectFileDocument document;
    document.projectId = "3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4f";
    document.name = "Large";
    document.project = Tessary::ProjectCodec::toVar (project);
    juce::var envelope;
    Tessary::createProjectFileVar (document, envelope);
    return envelope;
}

const juce::String& fileText()
{
    static const auto text = Tessary::JsonFormatter::toString (envelopeOf (largeProject()), Tessary::JsonFormatter::Spacing::singleLine);
    return text;
}

void ProjectFileSave (benchmark::State& state)
{
    const auto target = benchFolder().getChildFile ("saved.json");
    std::optional<Tessary::ProjectFiles::ProjectSaveWorker> diskWorker, hashWorker;

    for (auto _ : state)
    {
        // A save finds the workers idle: what it left to them ends before the next one.
        state.PauseTiming();
        diskWorker.emplace();
        hashWorker.emplace();
        state.ResumeTiming();

        Tessary::ProjectFileDocument document;
        document.projectId = "3f2b8c1e-6d4a-4f7b-9c2e-1a5d7e9b0c4f";
        document.name = "Large";
        juce::String revision;

        // Replaces the file the last round left, as a save over the open project does.
        const auto replacing = Tessary::ProjectFiles::StagedFileStream::Identity::of (target);

        if (Tessary::ProjectFiles::saveProjectFile (target, document, largeProject(), replacing, *diskWorker, *hashWorker, revision).failed())
        {
            state.SkipWithError ("the save failed");
            break;
        }

        benchmark::DoNotOptimize (revision.length());
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) fileText().getNumBytesAsUTF8());
}

void FrameworkWriteText (benchmark::State& state)
{
    const auto target = benchFolder().getChildFile ("framework.json");
    const auto& text = fileText();

    for (auto _ : state)
        benchmark::DoNotOptimize (target.replaceWithText (text, false, false, "\r\n"));

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void FrameworkWriteTextFlushed (benchmark::State& state)
{
    const auto target = benchFolder().getChildFile ("framework-flushed.json");
    const auto& text = fileText();

    for (auto _ : state)
    {
        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
        bool written;

        {
            juce::FileOutputStream output (temporary.getFile());
            written = output.openedOk() && output.writeText (text, false, false, "\r\n");
            output.flush();   // fsync
            written = written && output.getStatus().wasOk();
        }

        written = written && temporary.overwriteTargetFileWithTemporary();
        const auto folder = ::open (benchFolder().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        written = written && folder >= 0 && ::fsync (folder) == 0;

        if (folder >= 0)
            ::close (folder);

        benchmark::DoNotOptimize (written);
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void ProjectFileLoad (benchmark::State& state)
{
    const auto file = benchFolder().getChildFile ("load.json");
    file.replaceWithText (fileText(), false, false, "\r\n");

    for (auto _ : state)
    {
        Tessary::ProjectFileDocument document;
        juce::String revision;

        if (Tessary::loadProjectFile (file, document, revision).failed())
        {
            state.SkipWithError ("the large project file did not load");
            break;
        }

        benchmark::DoNotOptimize (revision.length());
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) fileText().getNumBytesAsUTF8());
}

void FrameworkParseFile (benchmark::State& state)
{
    const auto file = benchFolder().getChildFile ("load.json");
    file.replaceWithText (fileText(), false, false, "\r\n");

    for (auto _ : state)
    {
        juce::var result;
        benchmark::DoNotOptimize (juce::JSON::parse (file.loadFileAsString(), result).wasOk());
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) fileText().getNumBytesAsUTF8());
}

} // namespace

BENCHMARK (ProjectFileSave)->Unit (benchmark::kMillisecond);
BENCHMARK (FrameworkWriteText)->Unit (benchmark::kMillisecond);
BENCHMARK (FrameworkWriteTextFlushed)->Unit (benchmark::kMillisecond);
BENCHMARK (ProjectFileLoad)->Unit (benchmark::kMillisecond);
BENCHMARK (FrameworkParseFile)->Unit (benchmark::kMillisecond);
