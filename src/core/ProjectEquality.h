#pragma once

#include "Project.h"

namespace Tessary
{

/** Structural equality of the project model, without writing any JSON: two values compare equal
    exactly where ProjectCodec::toJson writes the same text for them. So a number and its negative
    zero differ (their texts do), and any two non-finite numbers are alike (both are written as null). */
bool operator== (const Voice& a, const Voice& b) noexcept;
bool operator== (const NoteTarget& a, const NoteTarget& b) noexcept;
bool operator== (const NoteEvent& a, const NoteEvent& b) noexcept;
bool operator== (const PedalEvent& a, const PedalEvent& b) noexcept;
bool operator== (const Performance& a, const Performance& b) noexcept;
bool operator== (const Section& a, const Section& b) noexcept;
bool operator== (const ScaleSpec& a, const ScaleSpec& b) noexcept;
bool operator== (const Project& a, const Project& b) noexcept;

inline bool operator!= (const Voice& a, const Voice& b) noexcept             { return ! (a == b); }
inline bool operator!= (const NoteTarget& a, const NoteTarget& b) noexcept   { return ! (a == b); }
inline bool operator!= (const NoteEvent& a, const NoteEvent& b) noexcept     { return ! (a == b); }
inline bool operator!= (const PedalEvent& a, const PedalEvent& b) noexcept   { return ! (a == b); }
inline bool operator!= (const Performance& a, const Performance& b) noexcept { return ! (a == b); }
inline bool operator!= (const Section& a, const Section& b) noexcept         { return ! (a == b); }
inline bool operator!= (const ScaleSpec& a, const ScaleSpec& b) noexcept     { return ! (a == b); }
inline bool operator!= (const Project& a, const Project& b) noexcept         { return ! (a == b); }

/** What a comparison of two projects leaves out. */
struct ProjectComparison
{
    /** The active Section index: choosing another Section is not an edit of the document. */
    bool ignoreActiveSection = false;
    /** The instance name and the Section names: they change no note that plays. */
    bool ignoreNames = false;
};

/** The projects are equal apart from what the comparison leaves out. */
bool projectsEqual (const Project& a, const Project& b, ProjectComparison comparison = {}) noexcept;

} // namespace Tessary
