#pragma once

#include "kit/HelpDialog.h"

namespace Tessary::HelpContent
{

/** What the editor's help dialog shows: the product, its version, guide page, help sections with
    the shortcuts table, and the MCP text. */
halvern::HelpDialogConfig makeHelpDialogConfig();

} // namespace Tessary::HelpContent
