#include "core/Project.h"

#include <gtest/gtest.h>

TEST (Project, placeholder) { EXPECT_EQ (Tessary::Project().version, 7); }
