#pragma once

#include "../support/ClipboardPrograms.h"

namespace TessaryTest
{

/** A case that copies or pastes starts with the clipboard and the primary selection without an
    owner, so that nothing an earlier case (or another program on the display) left there can pass
    for what this case copied; and leaves them so again, so later cases find them as they were. */
class ScopedClipboardUse
{
public:
    ScopedClipboardUse()    { clearClipboard(); }
    ~ScopedClipboardUse()   { clearClipboard(); }

    ScopedClipboardUse (const ScopedClipboardUse&) = delete;
    ScopedClipboardUse& operator= (const ScopedClipboardUse&) = delete;
};

} // namespace TessaryTest
