// Every unit test reads flames against the shipped update program's variation catalogue, as the
// program does from its start; a test that needs another loads its own and restores this one.
#include <gtest/gtest.h>

#include "ifs/ifs.h"

namespace {

class ShippedCatalogue : public testing::Environment {
 public:
  void SetUp() override { loadVariationNames(); }
};

testing::Environment* const shippedCatalogue =
    testing::AddGlobalTestEnvironment(new ShippedCatalogue);

}  // namespace
