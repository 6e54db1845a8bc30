#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "solver/FieldTexts.h"
#include "solver/FloatingPoint.h"
#include "solver/NumberText.h"

namespace tarnivel {
namespace {

std::string& Text(FieldTexts& t, std::string_view name) { return t.parameters[FindParameter(name)]; }

TEST(ReadDieInput, DefaultTextsGiveTheDefaultCase) {
  DieInput in;
  ReadDieInput(in, FieldTexts::Defaults());

  const double expected[kParameterCount] = {4.1804, 0.1,  8.5558, 3.0, 2.5,  66.0, 0.04, 14.6, 1.3, 3.0, 7.1056,
                                            2.5,    0.04, 14.8,   1.3, 10.0, 1.0,  0.5,  50.0, 1.2, 33.0};
  for (int k = 0; k < kParameterCount; ++k) {
    EXPECT_EQ(in.*kParameters[k].member, expected[k]) << kParameters[k].name;
  }
  // The members the window names, to catch a table pointing at the wrong member.
  EXPECT_EQ(in.Ain1, 4.1804);
  EXPECT_EQ(in.Alpha1, 1.3);
  EXPECT_EQ(in.A2, 3.0);
  EXPECT_EQ(in.Pe2, 7.1056);
  EXPECT_EQ(in.Lambda2, 14.8);
  EXPECT_EQ(in.GammaCr, 50.0);
  EXPECT_EQ(in.Qin, 33.0);

  EXPECT_NEAR(in.EtaCr.v, 10.0 / std::sqrt(50.0), 1e-15);
  EXPECT_NEAR(in.EtaCr.v, 1.41421356, 1e-8);
  EXPECT_EQ(in.Theta, std::atan((3.0 - 2.5) / 66.0));
  EXPECT_NEAR(in.Theta.v, 0.0075756, 1e-7);
  EXPECT_EQ(in.ResultFileName, "Result.txt");
}

TEST(ReadDieInput, FieldOrderAndEnabledFlags) {
  // Disabled in the window: the shape factors for viscous friction and the material law.
  for (const ParameterInfo& p : kParameters) {
    const bool disabled = p.name == "Lambda1" || p.name == "Lambda2" || p.name == "Eta0" || p.name == "Gamma0" ||
                          p.name == "PowerN" || p.name == "GammaCr";
    EXPECT_EQ(p.enabled, !disabled) << p.name;
  }
  EXPECT_EQ(FindParameter("Ain1"), 0);
  EXPECT_EQ(FindParameter("A2"), 9);
  EXPECT_EQ(FindParameter("Eta0"), 15);
  EXPECT_EQ(FindParameter("Rho"), 19);
  EXPECT_EQ(FindParameter("Qin"), 20);
  EXPECT_EQ(FindParameter("EtaCr"), -1);
}

TEST(ReadDieInput, EtaCrIsThePowerLawAtTheCriticalShearRate) {
  struct Case {
    const char *eta0, *gamma0, *n, *gammaCr;
    double expected;
  };
  const Case cases[] = {
      {"10.0", "1.0", "0.5", "50.0", 10.0 / std::sqrt(50.0)},
      {"10.0", "2.0", "0.5", "50.0", 10.0 * std::sqrt(2.0) / std::sqrt(50.0)},
      {"10.0", "1.0", "2", "50.0", 500.0},  // whole exponent: plain products
      // n = 1: both powers are 1, zero shear rates included.
      {"7.5", "0", "1", "0", 7.5},
      {"7.5", "-3", "1", "-4", 7.5},
      // Negative shear rates are fine where n - 1 is whole.
      {"10", "-2", "3", "-4", 10.0 / 4.0 * 16.0},
  };
  for (const Case& c : cases) {
    FieldTexts t = FieldTexts::Defaults();
    Text(t, "Eta0") = c.eta0;
    Text(t, "Gamma0") = c.gamma0;
    Text(t, "PowerN") = c.n;
    Text(t, "GammaCr") = c.gammaCr;
    DieInput in;
    ReadDieInput(in, t);
    EXPECT_NEAR(in.EtaCr.v, c.expected, 1e-12 * std::fabs(c.expected)) << c.eta0 << " " << c.gamma0 << " " << c.n;
  }
}

TEST(ReadDieInput, ThetaFollowsTheSlotLengths) {
  struct Case {
    const char *lin1, *lend1, *w;
    double expected;
  };
  const Case cases[] = {
      {"3.0", "3.0", "66", 0.0},
      {"2.0", "3.0", "66", std::atan(-1.0 / 66.0)},
      {"3.0", "2.0", "-10", std::atan(-0.1)},
  };
  for (const Case& c : cases) {
    FieldTexts t = FieldTexts::Defaults();
    Text(t, "Lin1") = c.lin1;
    Text(t, "Lend1") = c.lend1;
    Text(t, "W") = c.w;
    DieInput in;
    ReadDieInput(in, t);
    EXPECT_EQ(in.Theta, c.expected) << c.lin1 << " " << c.lend1 << " " << c.w;
  }
}

TEST(ReadDieInput, ValuesAreStoredWithoutChecks) {
  FieldTexts t = FieldTexts::Defaults();
  Text(t, "Ain1") = "-4";
  Text(t, "H1") = "0";
  Text(t, "Qin") = " 1e3 ";
  DieInput in;
  ReadDieInput(in, t);
  EXPECT_EQ(in.Ain1, -4.0);
  EXPECT_EQ(in.H1, 0.0);
  EXPECT_EQ(in.Qin, 1000.0);
}

TEST(ReadDieInput, UsesTheLocaleDecimalSeparator) {
  FieldTexts t = FieldTexts::Defaults();
  Text(t, "Ain1") = "4,5";
  DieInput in;
  EXPECT_THROW(ReadDieInput(in, t, '.'), ConversionError);
  ReadDieInput(in, t, ',');
  EXPECT_EQ(in.Ain1, 4.5);
}

TEST(ReadDieInput, ResultFileNameIsTakenUnchanged) {
  for (const char* name : {"  my result .txt ", "/tmp/some dir/out.txt", "", "..\\x.TXT"}) {
    FieldTexts t = FieldTexts::Defaults();
    t.resultFileName = name;
    DieInput in;
    ReadDieInput(in, t);
    EXPECT_EQ(in.ResultFileName, name);
  }
}

// A DieInput that a previous calculation left behind: every member set to a
// value no field text of the tests gives.
DieInput Previous() {
  DieInput in;
  for (int k = 0; k < kParameterCount; ++k) in.*kParameters[k].member = 1000.0 + k;
  in.EtaCr = 2000.0;
  in.Theta = 3000.0;
  in.ResultFileName = "previous.txt";
  return in;
}

// Checks that parameters [0, firstKept) carry the default values and the rest
// the previous ones.
void ExpectStoredUpTo(const DieInput& in, int firstKept) {
  const DieInput defaults = [] {
    DieInput d;
    ReadDieInput(d, FieldTexts::Defaults());
    return d;
  }();
  for (int k = 0; k < kParameterCount; ++k) {
    const double expected = k < firstKept ? (defaults.*kParameters[k].member).v : 1000.0 + k;
    EXPECT_EQ(in.*kParameters[k].member, expected) << kParameters[k].name;
  }
}

TEST(ReadDieInput, RejectedQinLeavesRhoNewAndTheRestAsBefore) {
  FieldTexts t = FieldTexts::Defaults();
  Text(t, "Qin") = "33,0";  // Edit14
  t.resultFileName = "new.txt";
  DieInput in = Previous();
  try {
    ReadDieInput(in, t);
    FAIL() << "accepted";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "'33,0' is not a valid floating point value");
  }
  ExpectStoredUpTo(in, FindParameter("Qin"));
  EXPECT_EQ(in.Rho, 1.2);
  EXPECT_NEAR(in.EtaCr.v, 10.0 / std::sqrt(50.0), 1e-15);  // computed before Rho was read
  EXPECT_EQ(in.Theta, 3000.0);
  EXPECT_EQ(in.ResultFileName, "previous.txt");
}

TEST(ReadDieInput, RejectedTextStopsAtItsField) {
  // One rejected field at a time: everything before it is new, it and everything after is old.
  for (int bad = 0; bad < kParameterCount; ++bad) {
    SCOPED_TRACE(kParameters[bad].name);
    FieldTexts t = FieldTexts::Defaults();
    t.parameters[bad] = "";
    DieInput in = Previous();
    EXPECT_THROW(ReadDieInput(in, t), ConversionError);
    ExpectStoredUpTo(in, bad);
    const bool etaCrReached = bad >= FindParameter("Rho");
    if (etaCrReached) {
      EXPECT_NEAR(in.EtaCr.v, 10.0 / std::sqrt(50.0), 1e-15);
    } else {
      EXPECT_EQ(in.EtaCr, 2000.0);
    }
    EXPECT_EQ(in.Theta, 3000.0);
    EXPECT_EQ(in.ResultFileName, "previous.txt");
  }
}

TEST(ReadDieInput, EtaCrFaultsLeaveTheLaterMembersUnchanged) {
  struct Case {
    const char *gamma0, *n, *gammaCr;
    FloatingPointFault::Kind kind;
  };
  using K = FloatingPointFault::Kind;
  const Case cases[] = {
      {"0", "0.5", "50", K::DivisionByZero},     // 0^-0.5
      {"0", "2", "50", K::DivisionByZero},       // Eta0 / 0^1
      {"0", "0", "50", K::DivisionByZero},       // 0^-1, a reciprocal of 0
      {"1", "0.5", "0", K::DivisionByZero},      // 0^-0.5 in the second power
      {"1", "-1", "0", K::DivisionByZero},       // 0^-2
      {"-1", "0.5", "50", K::InvalidOperation},  // negative base, non-whole exponent
      {"1", "0.5", "-50", K::InvalidOperation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gamma0) + " " + c.n + " " + c.gammaCr);
    FieldTexts t = FieldTexts::Defaults();
    Text(t, "Gamma0") = c.gamma0;
    Text(t, "PowerN") = c.n;
    Text(t, "GammaCr") = c.gammaCr;
    t.resultFileName = "new.txt";
    DieInput in = Previous();
    try {
      ReadDieInput(in, t);
      ADD_FAILURE() << "no fault";
    } catch (const FloatingPointFault& e) {
      EXPECT_EQ(e.kind(), c.kind);
    }
    // All 19 parameters up to GammaCr are stored; EtaCr and what follows it are not.
    EXPECT_EQ(in.GammaCr, TextToFloat(c.gammaCr));
    EXPECT_EQ(in.PowerN, TextToFloat(c.n));
    EXPECT_EQ(in.EtaCr, 2000.0);
    EXPECT_EQ(in.Rho, 1000.0 + FindParameter("Rho"));
    EXPECT_EQ(in.Qin, 1000.0 + FindParameter("Qin"));
    EXPECT_EQ(in.Theta, 3000.0);
    EXPECT_EQ(in.ResultFileName, "previous.txt");
  }
  // GammaCr = 0 is fine while n >= 1.
  FieldTexts t = FieldTexts::Defaults();
  Text(t, "PowerN") = "1.5";
  Text(t, "GammaCr") = "0";
  DieInput in;
  ReadDieInput(in, t);
  EXPECT_EQ(in.EtaCr, 0.0);
}

TEST(ReadDieInput, ThetaFaultForZeroWidthKeepsTheFileName) {
  for (const char* lend1 : {"2.5", "3.0"}) {  // x / 0 and 0 / 0
    FieldTexts t = FieldTexts::Defaults();
    Text(t, "W") = "0";
    Text(t, "Lend1") = lend1;
    t.resultFileName = "new.txt";
    DieInput in = Previous();
    try {
      ReadDieInput(in, t);
      ADD_FAILURE() << "no fault";
    } catch (const FloatingPointFault& e) {
      EXPECT_EQ(e.kind(), std::string(lend1) == "3.0" ? FloatingPointFault::Kind::InvalidOperation
                                                      : FloatingPointFault::Kind::DivisionByZero);
    }
    // All 21 parameters, W = 0 included, are new.
    EXPECT_EQ(in.W, 0.0);
    EXPECT_EQ(in.Lend1, TextToFloat(lend1));
    EXPECT_EQ(in.Ain1, 4.1804);
    EXPECT_EQ(in.Rho, 1.2);
    EXPECT_EQ(in.Qin, 33.0);
    EXPECT_NEAR(in.EtaCr.v, 10.0 / std::sqrt(50.0), 1e-15);
    EXPECT_EQ(in.Theta, 3000.0);
    EXPECT_EQ(in.ResultFileName, "previous.txt");
  }
}

}  // namespace
}  // namespace tarnivel
