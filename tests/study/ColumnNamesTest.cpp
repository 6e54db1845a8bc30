// The study's column numbers (study/StudyPlan.h) and the rheometer table's
// column names (report/RheometerData.h) in one translation unit: no name means
// two things, so the headers go together.
#include <gtest/gtest.h>

#include "report/RheometerData.h"
#include "study/StudyPlan.h"

namespace tarnivel {
namespace {

// A study's CSV and a rheometer table name the melt temperature alike.
TEST(ColumnNames, StudyAndRheometerHeadersGoTogether) {
  EXPECT_EQ(ColumnName(kTemperatureColumn), kRheometerTemperatureColumn);
  EXPECT_EQ(ColumnName(kMaterialColumn), "material");
}

}  // namespace
}  // namespace tarnivel
