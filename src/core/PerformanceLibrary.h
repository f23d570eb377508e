#pragma once

#include "Project.h"

#include <vector>

/** The factory performances that ship with the plug-in, and the project a new instance starts from.
    Built once per process on first use (thread-safe static initialisation) and read-only afterwards:
    callers copy whatever they change. */
namespace Tessary::PerformanceLibrary
{

/** The 47 factory performances, in library order. Every call returns the same object. */
const std::vector<Performance>& factoryPerformances();

/** A new initial project: one Section "Section 1" holding a copy of "Lantern Ostinato",
    with the C "Major" scale as pitch source so that it plays without a held chord. */
Project makeInitialProject();

} // namespace Tessary::PerformanceLibrary
