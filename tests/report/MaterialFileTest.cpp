#include "report/MaterialFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ScratchFolder.h"

namespace tarnivel {
namespace {

constexpr char kCross[] = R"(name = "LDPE film grade"
law = "cross"          # power-law-plateau | power-law | cross | carreau-yasuda
eta0 = 2400.0          # Pa.s
lambda = 0.35          # s
n = 0.32
[temperature]
shift = "arrhenius"    # or "wlf"; leave the table out for none
reference_C = 210.0
activation_energy_J_per_mol = 45000.0   # arrhenius; wlf takes C1 and C2
)";

TEST(MaterialFile, ReadsTheCrossExample) {
  const MaterialResult result = ParseMaterial(kCross, "resin.toml");
  ASSERT_TRUE(result.ok()) << result.message;
  const Material& m = *result.material;
  EXPECT_EQ(m.name, "LDPE film grade");
  EXPECT_EQ(m.law.kind, LawKind::Cross);
  EXPECT_EQ(m.law.eta0, 2400.0);
  EXPECT_EQ(m.law.lambda, 0.35);
  EXPECT_EQ(m.law.n, 0.32);
  EXPECT_EQ(m.law.shift.kind, ShiftKind::Arrhenius);
  EXPECT_EQ(m.law.shift.referenceC, 210.0);
  EXPECT_EQ(m.law.shift.activationEnergy, 45000.0);
  EXPECT_FALSE(m.fit.has_value());
}

// Texts and comments may hold any UTF-8; a quote escaped inside a text does not end it.
TEST(MaterialFile, NonAsciiInNamesAndComments) {
  const MaterialResult result = ParseMaterial(
      "name = \"Polyéthylène \\\" basse densité 😀\"  # Pa·s, °C\nlaw = 'cross'\n# λ\neta0 = 2400.0\nlambda = 0.35\n"
      "n = 0.32\n",
      "r.toml");
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(result.material->name, "Polyéthylène \" basse densité 😀");
}

// The TOML parser steps back through a bare value to read it again as
// another kind, within a history of 127 characters: a longer bare word is
// refused before it reaches the parser, while the longest real numbers and
// keys (and a key or text in quotes of any length) are read.
TEST(MaterialFile, BareWordsLongerThanTheParsersHistoryAreRefused) {
  const std::string fuzzed = "n=0555-11" + std::string(116, '_') + "-Ke 5\n";
  EXPECT_EQ(ParseMaterial(fuzzed, "f.toml").message,
            "f.toml: line 1: a key or value of more than 100 characters outside quotes, not a material file");
  const std::string longName(300, 'x');
  const MaterialResult read = ParseMaterial("name = \"" + longName +
                                                "\"\nlaw = \"cross\"\neta0 = 2.4000000000000000000000000000000e3\n"
                                                "lambda = 0.35\nn = 0.32\n",
                                            "m.toml");
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.material->name, longName);
  EXPECT_EQ(read.material->law.eta0, 2400.0);
}

TEST(MaterialFile, CarreauYasudaDefaultsAndIntegersAsNumbers) {
  const MaterialResult result =
      ParseMaterial("name = \"cy\"\nlaw = \"carreau-yasuda\"\neta0 = 3000\nlambda = 1\nn = 1\n", "cy.toml");
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(result.material->law.etaInf, 0.0);
  EXPECT_EQ(result.material->law.a, 2.0);
  EXPECT_EQ(result.material->law.eta0, 3000.0);
  EXPECT_EQ(result.material->law.shift.kind, ShiftKind::None);
}

// Every law, with each shift and a fit range, written and read back to the same doubles.
TEST(MaterialFile, WrittenFilesReadBackExactly) {
  std::vector<Material> materials(5);
  materials[0].law.kind = LawKind::PowerLawPlateau;
  materials[0].law.plateauEta0 = 1234.5678901234567;
  materials[0].law.plateauGamma0 = 1.0;
  materials[0].law.plateauN = 0.35;
  materials[0].law.plateauGammaCr = 1e-6;
  materials[1].law.kind = LawKind::PowerLaw;
  materials[1].law.K = 2.0e4 / 3.0;
  materials[1].law.n = 0.4;
  materials[1].law.etaMax = 1e7;
  materials[1].law.shift = {ShiftKind::Wlf, 200.0, 0.0, 8.86, 101.6};
  materials[2].law.kind = LawKind::PowerLaw;  // n >= 1 needs no bound
  materials[2].law.K = 50;
  materials[2].law.n = 1.2;
  materials[3].law.kind = LawKind::Cross;
  materials[3].law.eta0 = 2400;
  materials[3].law.lambda = 0.1 + 0.2;
  materials[3].law.n = 0.32;
  materials[3].fit = FitRange{0.01, 3000, 190.0, 250.0};
  // Written with the fewest digits that read back: every bit of the matrices returns.
  materials[3].fitCovariance =
      FitCovariance{{"eta0", "lambda", "n"},
                    {587.3876278729879, 0.1 + 0.2, -1e-300, 0.1 + 0.2, 1.5e-4, 3e-5, -1e-300, 3e-5, 1.07e-5},
                    {1, 0.9030539896431061, -0.5, 0.9030539896431061, 1, 0.88, -0.5, 0.88, 1}};
  materials[4].law.kind = LawKind::CarreauYasuda;
  materials[4].law.eta0 = 5000;
  materials[4].law.lambda = 0.8;
  materials[4].law.n = 0.3;
  materials[4].law.etaInf = 1.5;
  materials[4].law.a = 0.7;
  materials[4].law.shift = {ShiftKind::Arrhenius, 210.0, 45678.9, 0, 0};
  materials[4].fit = FitRange{0.1, 100, std::nullopt, std::nullopt};
  materials[4].density = 0.905;
  materials[4].heatCapacity = 2100.0;
  materials[3].thermalConductivity = 0.18;
  for (std::size_t i = 0; i < materials.size(); ++i) {
    Material& m = materials[i];
    m.name = "grade \"" + std::to_string(i) + "\" \\ \t";
    const std::string text = MaterialFileText(m, {"fitted by a test", "", "second line"});
    const MaterialResult back = ParseMaterial(text, "m.toml");
    ASSERT_TRUE(back.ok()) << back.message << "\n" << text;
    EXPECT_EQ(back.material->name, m.name);
    EXPECT_EQ(back.material->density, m.density);
    EXPECT_EQ(back.material->heatCapacity, m.heatCapacity);
    EXPECT_EQ(back.material->thermalConductivity, m.thermalConductivity);
    EXPECT_EQ(back.material->digest, MaterialDigest(text));
    EXPECT_EQ(MaterialFileText(*back.material, {}), MaterialFileText(m, {})) << text;
    EXPECT_EQ(LawParameters(back.material->law).size(), LawParameters(m.law).size());
    for (std::size_t k = 0; k < LawParameters(m.law).size(); ++k) {
      EXPECT_EQ(LawParameters(back.material->law)[k].value, LawParameters(m.law)[k].value);
    }
    ASSERT_EQ(back.material->fitCovariance.has_value(), m.fitCovariance.has_value());
    if (m.fitCovariance) {
      EXPECT_EQ(back.material->fitCovariance->parameters, m.fitCovariance->parameters);
      EXPECT_EQ(back.material->fitCovariance->covariance, m.fitCovariance->covariance);
      EXPECT_EQ(back.material->fitCovariance->correlation, m.fitCovariance->correlation);
    }
  }
}

// A UTF-8 byte-order mark (an editor's "UTF-8 with BOM") opens the file and
// is no part of it; the same bytes anywhere else are still refused.
TEST(MaterialFile, AByteOrderMarkIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  const MaterialResult result = ParseMaterial(bom + kCross, "resin.toml");
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(result.material->name, "LDPE film grade");
  EXPECT_EQ(result.material->law.eta0, 2400.0);
  EXPECT_EQ(ParseMaterial("name = \"x\"\n" + bom + "law = \"cross\"\n", "r.toml").message,
            "r.toml: line 2: a character outside ASCII outside a comment or a text in double quotes");
}

TEST(MaterialFile, FloatTextsAreTomlFloats) {
  EXPECT_EQ(TomlFloatText(2400), "2400.0");
  EXPECT_EQ(TomlFloatText(0.35), "0.35");
  EXPECT_EQ(TomlFloatText(1e-6), "1e-06");
  EXPECT_EQ(TomlFloatText(1e22), "1e+22");
  EXPECT_EQ(TomlFloatText(-3), "-3.0");
}

struct BadFile {
  const char* what;
  std::string text;
  std::string message;
};

std::string CrossWith(const std::string& replace, const std::string& by) {
  std::string text = kCross;
  const std::size_t at = text.find(replace);
  EXPECT_NE(at, std::string::npos) << replace;
  return text.replace(at, replace.size(), by);
}

// A [fit] table with the fitted parameters' matrices, for CrossWith.
const std::string kFitParameters = "parameters = [\"eta0\", \"n\"]\n";
const std::string kIdentity = "[[1, 0], [0, 1]]";
std::string FitTable(const std::string& parameters, const std::string& covariance, const std::string& correlation) {
  return "[fit]\nshear_rate_min_1_s = 1\nshear_rate_max_1_s = 10\nparameters = [" + parameters +
         "]\ncovariance = " + covariance + "\ncorrelation = " + correlation + "\n[temperature]";
}

TEST(MaterialFile, RefusesWithTheFileTheKeyAndTheReason) {
  const std::string plateau = "name = \"p\"\nlaw = \"power-law-plateau\"\nEta0 = 1e4\nGamma0 = 1\nPowerN = 0.5\n";
  const std::string power = "name = \"p\"\nlaw = \"power-law\"\nK = 1e4\n";
  const std::string cy = "name = \"c\"\nlaw = \"carreau-yasuda\"\neta0 = 1e4\nlambda = 1\nn = 0.4\n";
  const std::vector<BadFile> cases = {
      {"unknown key", CrossWith("n = 0.32", "n = 0.32\nfoo = 1"), "r.toml: key 'foo': unknown key"},
      {"density not positive", CrossWith("n = 0.32", "n = 0.32\ndensity_g_per_cm3 = -0.9"),
       "r.toml: key 'density_g_per_cm3': must be positive"},
      {"heat capacity as text", CrossWith("n = 0.32", "n = 0.32\nheat_capacity_J_per_kg_K = \"2100\""),
       "r.toml: key 'heat_capacity_J_per_kg_K': must be a number"},
      {"key of another law", CrossWith("n = 0.32", "n = 0.32\nK = 1"), "r.toml: key 'K': not a key of the cross law"},
      {"missing key", CrossWith("lambda = 0.35", ""), "r.toml: key 'lambda': missing"},
      {"missing law", CrossWith("law = \"cross\"", ""), "r.toml: key 'law': missing"},
      {"missing name", CrossWith("name = \"LDPE film grade\"", ""), "r.toml: key 'name': missing"},
      {"unknown law", CrossWith("\"cross\"", "\"bingham\""),
       "r.toml: key 'law': must be power-law-plateau, power-law, cross, carreau-yasuda or cross-wlf, not \"bingham\""},
      {"text for a number", CrossWith("0.35", "\"0.35\""), "r.toml: key 'lambda': must be a number"},
      {"number for a text", CrossWith("\"LDPE film grade\"", "3"),
       "r.toml: key 'name': must be a text in double quotes"},
      {"not finite", CrossWith("2400.0", "inf"), "r.toml: key 'eta0': must be a finite number"},
      {"nan", CrossWith("0.35", "nan"), "r.toml: key 'lambda': must be a finite number"},
      {"zero", CrossWith("0.35", "0.0"), "r.toml: key 'lambda': must be positive"},
      {"negative", CrossWith("2400.0", "-1"), "r.toml: key 'eta0': must be positive"},
      {"index too large", CrossWith("0.32", "1.51"), "r.toml: key 'n': must be at most 1.5"},
      {"index zero", CrossWith("0.32", "0"), "r.toml: key 'n': must be positive"},
      {"unknown shift", CrossWith("\"arrhenius\"", "\"none\""),
       "r.toml: key 'temperature.shift': must be arrhenius or wlf, not \"none\" (leave the table out for no shift)"},
      {"key of the other shift", CrossWith("reference_C", "C1 = 8.0\nreference_C"),
       "r.toml: key 'temperature.C1': not a key of the arrhenius shift"},
      {"missing shift key", CrossWith("activation_energy_J_per_mol = 45000.0", ""),
       "r.toml: key 'temperature.activation_energy_J_per_mol': missing"},
      {"below absolute zero", CrossWith("210.0", "-300.0"),
       "r.toml: key 'temperature.reference_C': must be above absolute zero (-273.15)"},
      {"temperature not a table", "name = \"x\"\nlaw = \"cross\"\neta0 = 1\nlambda = 1\nn = 0.5\ntemperature = 210.0\n",
       "r.toml: key 'temperature': must be a table, written [temperature]"},
      {"plateau missing GammaCr", plateau, "r.toml: key 'GammaCr': missing"},
      {"plateau index",
       "name = \"p\"\nlaw = \"power-law-plateau\"\nEta0 = 1e4\nGamma0 = 1\nPowerN = 2\nGammaCr = 1e-6\n",
       "r.toml: key 'PowerN': must be at most 1.5"},
      {"key twice", plateau + "PowerN = 0.4\n", "r.toml: line 6, column "},
      {"power law without bound", power + "n = 0.5\n",
       "r.toml: key 'eta_max': missing (a power law with n < 1 needs the viscosity at rest)"},
      {"power law zero bound", power + "n = 1.2\neta_max = 0\n", "r.toml: key 'eta_max': must be positive"},
      {"K beyond a glass's viscosity", "name = \"p\"\nlaw = \"power-law\"\nK = 1e308\nn = 1.0\n",
       "r.toml: key 'K': must be at most 1e12 Pa.s^n (a glass)"},
      {"eta0 beyond a glass's viscosity", CrossWith("2400.0", "1.000001e12"),
       "r.toml: key 'eta0': must be at most 1e12 Pa.s (a glass)"},
      {"eta_max beyond", power + "n = 0.5\neta_max = 1e300\n",
       "r.toml: key 'eta_max': must be at most 1e12 Pa.s (a glass)"},
      {"Eta0 beyond", "name = \"p\"\nlaw = \"power-law-plateau\"\nEta0 = 2e12\nGamma0 = 1\nPowerN = 0.5\nGammaCr = 1\n",
       "r.toml: key 'Eta0': must be at most 1e12 Pa.s (a glass)"},
      {"Carreau-Yasuda eta0 beyond", "name = \"c\"\nlaw = \"carreau-yasuda\"\neta0 = 1e13\nlambda = 1\nn = 0.4\n",
       "r.toml: key 'eta0': must be at most 1e12 Pa.s (a glass)"},
      {"eta_inf not below eta0", cy + "eta_inf = 1e4\n", "r.toml: key 'eta_inf': must be below eta0"},
      {"eta_inf negative", cy + "eta_inf = -1\n", "r.toml: key 'eta_inf': must not be negative"},
      {"a zero", cy + "a = 0\n", "r.toml: key 'a': must be positive"},
      {"fit range upside down",
       CrossWith("[temperature]",
                 "[fit]\nshear_rate_min_1_s = 10\nshear_rate_max_1_s = 1\n"
                 "[temperature]"),
       "r.toml: key 'fit.shear_rate_max_1_s': must not be below shear_rate_min_1_s"},
      {"fit with one temperature end",
       CrossWith("[temperature]",
                 "[fit]\nshear_rate_min_1_s = 1\nshear_rate_max_1_s = 10\n"
                 "temperature_min_C = 200\n[temperature]"),
       "r.toml: key 'fit.temperature_max_C': missing (the temperature range takes both ends)"},
      {"covariance without correlation",
       CrossWith("[temperature]", "[fit]\nshear_rate_min_1_s = 1\nshear_rate_max_1_s = 10\n" + kFitParameters +
                                      "covariance = [[1, 0], [0, 1]]\n[temperature]"),
       "r.toml: key 'fit.correlation': missing (parameters, covariance and correlation go together)"},
      {"parameter of another law", CrossWith("[temperature]", FitTable("\"eta0\", \"K\"", kIdentity, kIdentity)),
       "r.toml: key 'fit.parameters': 'K' is not a parameter of the law or its shift"},
      {"parameter twice", CrossWith("[temperature]", FitTable("\"n\", \"n\"", kIdentity, kIdentity)),
       "r.toml: key 'fit.parameters': 'n' is named twice"},
      {"parameters not texts", CrossWith("[temperature]", FitTable("1, 2", kIdentity, kIdentity)),
       "r.toml: key 'fit.parameters': must be a list of texts in double quotes"},
      {"a row short", CrossWith("[temperature]", FitTable("\"eta0\", \"n\"", "[[1, 0], [0]]", kIdentity)),
       "r.toml: key 'fit.covariance': must be 2 rows of 2 numbers, one of each per parameter"},
      {"a text in the matrix",
       CrossWith("[temperature]", FitTable("\"eta0\", \"n\"", kIdentity, "[[1, \"0\"], [0, 1]]")),
       "r.toml: key 'fit.correlation': must be 2 rows of 2 numbers, one of each per parameter"},
      {"covariance not symmetric",
       CrossWith("[temperature]", FitTable("\"eta0\", \"n\"", "[[1, 0.5], [0.4, 1]]", kIdentity)),
       "r.toml: key 'fit.covariance': must be symmetric"},
      {"negative variance", CrossWith("[temperature]", FitTable("\"eta0\", \"n\"", "[[1, 0], [0, -1]]", kIdentity)),
       "r.toml: key 'fit.covariance': a variance (the diagonal) must not be negative"},
      {"correlation beyond 1",
       CrossWith("[temperature]", FitTable("\"eta0\", \"n\"", kIdentity, "[[1, 1.5], [1.5, 1]]")),
       "r.toml: key 'fit.correlation': must lie within -1 to 1"},
      {"correlation diagonal", CrossWith("[temperature]", FitTable("\"eta0\", \"n\"", kIdentity, "[[1, 0], [0, 0.9]]")),
       "r.toml: key 'fit.correlation': must be 1 on the diagonal"},
      {"matrix not finite", CrossWith("[temperature]", FitTable("\"eta0\", \"n\"", "[[1, 0], [0, nan]]", kIdentity)),
       "r.toml: key 'fit.covariance': must hold finite numbers"},
      {"syntax", "name = \"x\"\nlaw = cross\n", "r.toml: line 2, column "},
      {"non-ASCII outside a text", "name = \"x\"\n\xd0\x8e = 1\n",
       "r.toml: line 2: a character outside ASCII outside a comment or a text in double quotes"},
      {"a NUL after [", std::string("name = \"x\"\n[\0\0n", 15), "r.toml: line 2: a control character"},
      {"not UTF-8 in a text", "name = \"\xc3\"\n", "r.toml: line 1: a text that is not UTF-8"},
      {"non-ASCII in a multi-line text", "name = \"\"\"\nPolyéthylène\"\"\"\n",
       "r.toml: line 2: a character outside ASCII outside a comment or a text in double quotes"},
      {"non-ASCII in single quotes", "name = 'Polyéthylène'\n",
       "r.toml: line 1: a character outside ASCII outside a comment or a text in double quotes"},
  };
  // A syntax error's place is ours, its description the TOML library's own.
  for (const BadFile& c : cases) {
    const MaterialResult result = ParseMaterial(c.text, "r.toml");
    EXPECT_FALSE(result.ok()) << c.what;
    if (c.message.ends_with("column ")) {
      EXPECT_EQ(result.message.substr(0, c.message.size()), c.message) << c.what;
    } else {
      EXPECT_EQ(result.message, c.message) << c.what;
    }
  }
}

// A viscosity of 1e12 Pa.s is a law's largest.
// A data sheet's Cross-WLF constants as printed, in kelvin and pascals.
constexpr char kCrossWlf[] = R"(name = "GPPS"
law = "cross-wlf"
n = 0.25
tau_star_Pa = 3.0e4
D1_Pa_s = 4.8e10
D2_K = 373.15
D3_K_per_Pa = 1.5e-7
A1 = 25.7
A2_K = 61.06
)";

std::string CrossWlfWith(const std::string& replace, const std::string& by) {
  std::string text = kCrossWlf;
  const std::size_t at = text.find(replace);
  EXPECT_NE(at, std::string::npos) << replace;
  return text.replace(at, replace.size(), by);
}

TEST(MaterialFile, ReadsAndWritesACrossWlfDataSheet) {
  const MaterialResult result = ParseMaterial(kCrossWlf, "ps.toml");
  ASSERT_TRUE(result.ok()) << result.message;
  const MeltLaw& law = result.material->law;
  EXPECT_EQ(law.kind, LawKind::CrossWlf);
  EXPECT_EQ(law.shift.kind, ShiftKind::None);
  EXPECT_EQ(law.n, 0.25);
  EXPECT_EQ(law.tauStar, 3.0e4);
  EXPECT_EQ(law.d1, 4.8e10);  // a viscosity near the glass transition: above 1e12 too
  EXPECT_EQ(law.d2, 373.15);
  EXPECT_EQ(law.d3, 1.5e-7);
  EXPECT_EQ(law.a1, 25.7);
  EXPECT_EQ(law.a2, 61.06);
  const MaterialResult back = ParseMaterial(MaterialFileText(*result.material, {}), "back.toml");
  ASSERT_TRUE(back.ok()) << back.message;
  EXPECT_EQ(MaterialFileText(*back.material, {}), MaterialFileText(*result.material, {}));
  // D3 may be left out: no pressure dependence.
  const MaterialResult atRest = ParseMaterial(CrossWlfWith("D3_K_per_Pa = 1.5e-7\n", ""), "ps.toml");
  ASSERT_TRUE(atRest.ok()) << atRest.message;
  EXPECT_EQ(atRest.material->law.d3, 0.0);
  EXPECT_TRUE(ParseMaterial(CrossWlfWith("4.8e10", "4.8e15"), "ps.toml").ok());
}

TEST(MaterialFile, RefusesWhatACrossWlfDataSheetCannotMean) {
  const std::vector<BadFile> cases = {
      {"a shift table",
       std::string(kCrossWlf) + "[temperature]\nshift = \"wlf\"\nreference_C = 100\nC1 = 17.44\nC2 = 51.6\n",
       "ps.toml: key 'temperature': the cross-wlf law shifts with temperature by its own D2_K, A1 and A2_K: leave the "
       "[temperature] table out"},
      {"a Cross key", CrossWlfWith("A1 = 25.7", "A1 = 25.7\nlambda = 1"),
       "ps.toml: key 'lambda': not a key of the cross-wlf law"},
      {"missing A2", CrossWlfWith("A2_K = 61.06\n", ""), "ps.toml: key 'A2_K': missing"},
      {"tau* not positive", CrossWlfWith("3.0e4", "0"), "ps.toml: key 'tau_star_Pa': must be positive"},
      {"D2 not positive", CrossWlfWith("373.15", "-10"), "ps.toml: key 'D2_K': must be positive"},
      {"D3 negative", CrossWlfWith("1.5e-7", "-1e-7"), "ps.toml: key 'D3_K_per_Pa': must not be negative"},
      {"A1 zero", CrossWlfWith("25.7", "0"), "ps.toml: key 'A1': must be positive"},
      {"index", CrossWlfWith("0.25", "1.6"), "ps.toml: key 'n': must be at most 1.5"},
  };
  for (const BadFile& c : cases) EXPECT_EQ(ParseMaterial(c.text, "ps.toml").message, c.message) << c.what;
}

TEST(MaterialFile, ViscositiesUpToAGlasssAreLaws) {
  EXPECT_TRUE(ParseMaterial(CrossWith("2400.0", "1e12"), "r.toml").ok());
  EXPECT_TRUE(ParseMaterial("name = \"p\"\nlaw = \"power-law\"\nK = 1e12\nn = 0.5\neta_max = 1e12\n", "r.toml").ok());
}

std::string Dotted(int levels) {
  std::string key = "k";
  for (int k = 1; k < levels; ++k) key += ".k";
  return key;
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

// The TOML library parses (and frees) one level of nesting per level of
// recursion: a key 230,000 levels deep, far under the size limit, would
// overflow the stack.  Nesting beyond 100 levels - the dots of a line and
// the brackets open - is refused before the parser sees it; 100 levels pass
// on to the checks of the keys.
TEST(MaterialFile, RefusesNestingNoMaterialFileComesNear) {
  const std::string tooDeep = "keys, tables or arrays nested more than 100 levels deep, not a material file";
  const std::vector<BadFile> cases = {
      {"a key 230,000 levels deep", Dotted(230000) + " = 1\n", "r.toml: line 1: " + tooDeep},
      {"a key of 101 dots", "name = \"x\"\n" + Dotted(102) + " = 1\n", "r.toml: line 2: " + tooDeep},
      {"a key of 100 dots", Dotted(101) + " = 1\n", "r.toml: key 'law': missing"},
      {"a table header", "[" + Dotted(101) + "]\n", "r.toml: line 1: " + tooDeep},
      {"a table header at the bound", "[" + Dotted(100) + "]\n", "r.toml: key 'law': missing"},
      {"arrays", "k = " + std::string(101, '[') + std::string(101, ']') + "\n", "r.toml: line 1: " + tooDeep},
      {"arrays over lines", "k = " + Repeated("[\n", 101) + Repeated("]\n", 101), "r.toml: line 101: " + tooDeep},
      {"inline tables", "k = " + Repeated("{a = ", 101) + "1" + std::string(101, '}') + "\n",
       "r.toml: line 1: " + tooDeep},
      {"dots inside texts and comments", "name = \"" + std::string(500, '.') + "\"  # " + std::string(500, '.') + "\n",
       "r.toml: key 'law': missing"},
  };
  for (const BadFile& c : cases) EXPECT_EQ(ParseMaterial(c.text, "r.toml").message, c.message) << c.what;
}

TEST(MaterialFile, FilesOnDisk) {
  test::ScratchFolder folder;
  const std::string path = (folder / "resin.toml").string();
  std::ofstream(path) << kCross;
  EXPECT_TRUE(ReadMaterialFile(path).ok());
  const std::string none = (folder / "none.toml").string();
  EXPECT_EQ(ReadMaterialFile(none).message, none + ": cannot be opened");
  EXPECT_EQ(ReadMaterialFile(folder.path().string()).message, folder.path().string() + ": is a folder, not a file");
  std::ofstream(path) << "name = \"x\"\nlaw = \"cross\"\n";
  EXPECT_EQ(ReadMaterialFile(path).message, path + ": key 'eta0': missing");
  // The system would open "resin.toml", a file the name does not name.
  const std::string withNul = path + std::string("\0junk", 5);
  EXPECT_EQ(ReadMaterialFile(withNul).message, withNul + ": the name holds a NUL byte");
}

}  // namespace
}  // namespace tarnivel
