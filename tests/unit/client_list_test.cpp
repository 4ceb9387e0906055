#include "client_list.h"

#include <gtest/gtest.h>

TEST(Placeholder, Builds) { EXPECT_EQ(stricmp("a", "A"), 0); }
