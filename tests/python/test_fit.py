"""tarnivel-fit as a user runs it, checked against a second implementation: SciPy's curve_fit."""

import math
import os
import pathlib
import subprocess
import tomllib

import numpy
import pytest
from scipy.optimize import curve_fit

ROOT = pathlib.Path(__file__).resolve().parents[2]
R = 8.314462618


@pytest.fixture(scope="session")
def fit_exe():
    exe = os.environ.get("TARNIVEL_FIT", str(ROOT / "build" / "bin" / "tarnivel-fit"))
    if not os.access(exe, os.X_OK):
        pytest.fail(f"tarnivel-fit not found at {exe}; set TARNIVEL_FIT")
    return exe


def cross_ln(rate, ln_eta0, ln_lambda, n):
    return ln_eta0 - numpy.log1p((numpy.exp(ln_lambda) * rate) ** (1 - n))


def shift(temperature, ln_e, reference):
    return numpy.exp(numpy.exp(ln_e) / R * (1 / (temperature + 273.15) - 1 / (reference + 273.15)))


def noisy_cross(temperatures, seed):
    random = numpy.random.default_rng(seed)
    rates = numpy.logspace(-1, 3, 13)
    rows = []
    for t in temperatures:
        a = shift(t, math.log(45000.0), 210.0)
        eta = a * 2400.0 / (1 + (0.35 * a * rates) ** (1 - 0.32))
        eta *= numpy.exp(random.normal(0, 0.03, rates.size))
        rows += [(r, e, t) for r, e in zip(rates, eta)]
    return rows


def write_csv(path, rows, with_temperature):
    lines = ["shear_rate_1_s,viscosity_Pa_s" + (",temperature_C" if with_temperature else "")]
    for r, e, t in rows:
        lines.append(f"{r!r},{e!r}" + (f",{t!r}" if with_temperature else ""))
    path.write_text("\n".join(lines) + "\n")


def run_fit(fit_exe, tmp_path, *args):
    return subprocess.run([fit_exe, *args], cwd=tmp_path, capture_output=True, text=True, check=False)


def test_cross_law_as_curve_fit_finds_it(fit_exe, tmp_path):
    rows = noisy_cross([210.0], seed=5)
    write_csv(tmp_path / "d.csv", rows, with_temperature=False)
    done = run_fit(fit_exe, tmp_path, "d.csv", "--law", "cross", "-o", "m.toml")
    assert done.returncode == 0, done.stderr
    material = tomllib.loads((tmp_path / "m.toml").read_text())
    rates = numpy.array([r for r, _, _ in rows])
    ln_eta = numpy.log([e for _, e, _ in rows])
    p, _ = curve_fit(cross_ln, rates, ln_eta, p0=[math.log(3000), math.log(0.1), 0.4], xtol=1e-14, ftol=1e-14)
    assert material["eta0"] == pytest.approx(math.exp(p[0]), rel=1e-6)
    assert material["lambda"] == pytest.approx(math.exp(p[1]), rel=1e-6)
    assert material["n"] == pytest.approx(p[2], rel=1e-6)
    assert material["fit"]["shear_rate_min_1_s"] == pytest.approx(0.1)
    assert material["fit"]["shear_rate_max_1_s"] == pytest.approx(1000)


def test_shifted_fit_and_its_errors_as_curve_fit_finds_them(fit_exe, tmp_path):
    # Unequal numbers of points per temperature: the weights make each temperature weigh the same.
    rows = noisy_cross([190.0, 210.0, 230.0], seed=7)
    rows = [row for k, row in enumerate(rows) if row[2] != 230.0 or k % 2 == 0]
    write_csv(tmp_path / "d.csv", rows, with_temperature=True)
    done = run_fit(fit_exe, tmp_path, "d.csv", "--law", "cross", "--shift", "arrhenius", "-o", "m.toml")
    assert done.returncode == 0, done.stderr
    text = (tmp_path / "m.toml").read_text()
    material = tomllib.loads(text)

    data = numpy.array(rows)
    counts = {t: numpy.count_nonzero(data[:, 2] == t) for t in set(data[:, 2])}
    sigma = numpy.array([math.sqrt(len(counts) * counts[t] / len(rows)) for t in data[:, 2]])

    def model(x, ln_eta0, ln_lambda, n, ln_e):
        a = shift(x[1], ln_e, 210.0)
        return numpy.log(a) + cross_ln(a * x[0], ln_eta0, ln_lambda, n)

    p, cov = curve_fit(model, data[:, [0, 2]].T, numpy.log(data[:, 1]), p0=[math.log(3000), math.log(0.1), 0.4,
                                                                          math.log(40000)], sigma=sigma,
                       xtol=1e-14, ftol=1e-14)
    expected = {"eta0": math.exp(p[0]), "lambda": math.exp(p[1]), "n": p[2]}
    for key, value in expected.items():
        assert material[key] == pytest.approx(value, rel=1e-6), key
    assert material["temperature"]["activation_energy_J_per_mol"] == pytest.approx(math.exp(p[3]), rel=1e-6)
    assert material["temperature"]["reference_C"] == 210.0
    # The comment's standard errors are curve_fit's (its covariance is scaled by the residual variance too).
    errors = {"eta0": math.exp(p[0]) * math.sqrt(cov[0, 0]), "n": math.sqrt(cov[2, 2])}
    for key, error in errors.items():
        line = next(line for line in text.splitlines() if line.startswith(f"#   {key} = "))
        assert float(line.split("+-")[1].split()[0]) == pytest.approx(error, rel=2e-3), line


@pytest.mark.parametrize("csv, args, status, message", [
    ("shear_rate_1_s,viscosity_Pa_s\n1,abc\n", [], 2,
     'd.csv: line 2, column viscosity_Pa_s: "abc" is not a number'),
    ("shear_rate_1_s,viscosity_Pa_s\n1,100\n10,50\n", [], 2,
     "d.csv: 2 points for the cross law, which has 3 parameters: a fit needs at least 4 points"),
    ("shear_rate_1_s,viscosity_Pa_s\n1,100\n10,50\n100,20\n1000,5\n", ["--shift", "wlf"], 2,
     "the wlf shift needs data at two temperatures or more"),
    ("shear_rate_1_s,viscosity_Pa_s\n1,100\n", ["--law", "bingham"], 1, "--law must be cross"),
])
def test_bad_data_end_with_a_message_and_no_file(fit_exe, tmp_path, csv, args, status, message):
    (tmp_path / "d.csv").write_text(csv)
    law = [] if "--law" in args else ["--law", "cross"]
    done = run_fit(fit_exe, tmp_path, "d.csv", *law, *args, "-o", "m.toml", "--plot", "p.svg")
    assert done.returncode == status
    assert message in done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["d.csv"]


def test_fit_material_is_tarnivel_fit(fit_exe, tmp_path):
    rows = noisy_cross([190.0, 210.0, 230.0], seed=3)
    write_csv(tmp_path / "d.csv", rows, with_temperature=True)
    done = run_fit(fit_exe, tmp_path, "d.csv", "--law", "cross", "--shift", "arrhenius", "--name", "table", "-o",
                   "m.toml")
    assert done.returncode == 0, done.stderr
    import tarnivel

    columns = {"shear_rate_1_s": [r for r, _, _ in rows], "viscosity_Pa_s": [e for _, e, _ in rows],
               "temperature_C": [t for _, _, t in rows]}
    for table in (columns, rows):
        material = tarnivel.fit_material(table, law="cross", shift="arrhenius", name="table",
                                         path=tmp_path / "py.toml")
        assert material == tarnivel.read_material(tmp_path / "m.toml")
    assert (tmp_path / "py.toml").read_text().split("\n", 1)[1] == (tmp_path / "m.toml").read_text().split("\n", 1)[1]
    with pytest.raises(ValueError, match="the data hold 3 temperatures"):
        tarnivel.fit_material(rows, law="cross")


def test_read_material_refuses_as_the_batch_does(tmp_path):
    import tarnivel

    (tmp_path / "r.toml").write_text('name = "x"\nlaw = "cross"\neta0 = 2400.0\nlambda = -1\nn = 0.3\n')
    with pytest.raises(ValueError) as error:
        tarnivel.read_material(tmp_path / "r.toml")
    assert str(error.value) == f"{tmp_path / 'r.toml'}: key 'lambda': must be positive"
    (tmp_path / "r.toml").write_text('name = "x"\nlaw = "cross"\neta0 = 2400.0\nlambda = 0.5\nn = 0.3\n')
    assert tarnivel.read_material(tmp_path / "r.toml") == {"name": "x", "law": "cross", "eta0": 2400.0,
                                                           "lambda": 0.5, "n": 0.3}
    with pytest.raises(OSError):
        tarnivel.read_material(tmp_path / "none.toml")


EXAMPLES = ROOT / "docs" / "examples"


@pytest.mark.parametrize("data, args, material", [
    ("ldpe-rheometer.csv", ["--law", "cross", "--shift", "arrhenius", "--name", "LDPE film grade"], "ldpe.toml"),
    ("pp-capillary.csv", ["--law", "power-law", "--capillary", "apparent", "--name", "PP capillary exercise"],
     "pp.toml"),
    ("ldpe-150r.csv", ["--law", "carreau-yasuda", "--ignore", "storage_modulus_Pa,loss_modulus_Pa,measured_at_C",
                       "--name", "Dow LDPE 150R"], "ldpe-150r.toml"),
])
def test_the_fitted_examples_are_what_tarnivel_fit_writes_from_their_data(fit_exe, tmp_path, data, args, material):
    out = tmp_path / material
    done = subprocess.run([fit_exe, data, *args, "-o", str(out)], cwd=EXAMPLES, capture_output=True, text=True,
                          check=False)
    assert done.returncode == 0, done.stderr
    assert out.read_text() == (EXAMPLES / material).read_text()


def test_the_dow_ldpe_viscosities_are_the_cox_merz_rule_on_its_moduli():
    lines = (EXAMPLES / "ldpe-150r.csv").read_text().splitlines()
    header = lines[0].split(",")
    assert header == ["shear_rate_1_s", "storage_modulus_Pa", "loss_modulus_Pa", "measured_at_C", "viscosity_Pa_s",
                      "temperature_C"]
    assert len(lines) == 129
    for line in lines[1:]:
        omega, g1, g2, _, eta, temperature = (float(v) for v in line.split(","))
        assert eta == float(f"{math.hypot(g1, g2) / omega:.6g}"), line
        assert temperature == 160.0
