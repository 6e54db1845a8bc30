"""tarnivel.material_uncertainty against tarnivel-batch --material-uncertainty: the same figures, bit for bit."""

import math

import pytest

import tarnivel
from conftest import ROOT, assert_rows_equal, read_study_csv

LDPE = str(ROOT / "docs" / "examples" / "ldpe.toml")
FITTED = ["eta0", "lambda", "n", "activation_energy_J_per_mol"]


def linear_lines(figures):
    """The batch's two lines of the linear estimate, printed from Python's figures."""
    return [f"  U = {figures['uniformity']:.10f} +- {figures['uniformity_sigma']:.3g}",
            f"  entrance pressure = {figures['entrance_pressure_MPa']:.6f} +- "
            f"{figures['entrance_pressure_sigma_MPa']:.3g} MPa"]


def monte_carlo_lines(mc, lin):
    """The batch's table of the Monte Carlo beside the linear estimate, printed from Python's figures."""
    rows = [("uniformity U, mean", "%.10f", "uniformity"),
            ("uniformity U, standard deviation", "%.4g", "uniformity_sigma"),
            ("entrance pressure (MPa), mean", "%.6f", "entrance_pressure_MPa"),
            ("entrance pressure (MPa), standard dev.", "%.4g", "entrance_pressure_sigma_MPa")]
    return [f"  {label:<40}{fmt % mc[key]:<15}   {fmt % lin[key]}" for label, fmt, key in rows]


def mean_and_sigma(values):
    """As the program sums them: in case order, the sample standard deviation (n - 1)."""
    mean = sum(values) / len(values)
    squares = 0.0
    for v in values:
        squares += (v - mean) * (v - mean)
    return mean, math.sqrt(squares / (len(values) - 1))


def test_material_uncertainty_with_samples_equals_the_batch(run_batch, tmp_path):
    done = run_batch("--material", LDPE, "--temperature", "230", "--material-uncertainty", "--samples", "30",
                     "--seed", "7", "--csv", "mc.csv", "-j", "2")
    assert done.returncode == 0, done.stderr
    batch = read_study_csv((tmp_path / "mc.csv").read_text())
    ours = tarnivel.material_uncertainty(material=LDPE, temperature=230, samples=30, seed=7, threads=1)
    assert ours.parameters == FITTED
    assert ours.fitted_as_logarithm == [True, True, False, True]
    assert (ours.drawn, ours.solved, ours.seed, ours.mode) == (30, 30, 7, "precise")
    # Every drawn law and its die, as the batch's CSV has them.
    assert list(ours.samples.columns) == list(batch.columns)
    assert_rows_equal(batch, ours.samples, FITTED)
    assert list(ours.samples["material"]) == list(batch["material"])
    assert list(ours.samples["warnings"]) == list(batch["warnings"])
    lin, mc = ours.figures["linear_estimate"], ours.figures["monte_carlo"]
    printed = done.stdout.splitlines()
    for line in linear_lines(lin) + monte_carlo_lines(mc, lin):
        assert line in printed, (line, done.stdout)
    # The Monte Carlo's figures are those of the batch's rows, to the last bit.
    assert (mc["uniformity"], mc["uniformity_sigma"]) == mean_and_sigma(list(batch["uniformity"]))
    assert (mc["entrance_pressure_MPa"], mc["entrance_pressure_sigma_MPa"]) == mean_and_sigma(
        list(batch["entrance_pressure_MPa"]))
    assert ours.warnings and all("the law was fitted to" in w for w in ours.warnings)


def test_linear_estimate_alone_is_the_fit_covariance_through_the_sensitivities(run_batch):
    done = run_batch("--material", LDPE, "--temperature", "230", "--material-uncertainty")
    assert done.returncode == 0, done.stderr
    ours = tarnivel.material_uncertainty(material=LDPE, temperature=230)
    assert list(ours.figures.columns) == ["linear_estimate"]
    assert ours.samples is None and ours.drawn == 0 and ours.solved == 0
    lin = ours.figures["linear_estimate"]
    for line in linear_lines(lin):
        assert line in done.stdout.splitlines(), (line, done.stdout)
    # sigma^2 = g' Sigma g, from the sensitivities and the file's covariance.
    rows = tarnivel.sensitivity(material=LDPE, temperature=230).set_index("parameter")
    covariance = tarnivel.read_material(LDPE)["fit"]["covariance"]
    for figure, column, scale in (("uniformity_sigma", "dU_dparameter", 1.0),
                                  ("entrance_pressure_sigma_MPa", "dP1_dparameter_Pa", 1e-6)):
        g = [rows.loc[name, column] for name in FITTED]
        variance = sum(g[i] * covariance[i][j] * g[j] for i in range(4) for j in range(4))
        assert lin[figure] == pytest.approx(math.sqrt(variance) * scale, rel=1e-12)
    assert lin["uniformity"] == rows.attrs["uniformity"]
    assert lin["entrance_pressure_MPa"] == rows.attrs["entrance_pressure_MPa"]


@pytest.mark.parametrize("covariance, arguments, message", [
    (False, {}, "the material has no covariance of its fitted parameters"),
    (True, {"samples": 0}, "samples must be 1 to 1000000, not 0"),
    (True, {"samples": 1_000_001}, "samples must be 1 to 1000000, not 1000001"),
    (True, {"PowerN": 0.5}, "with a material"),
])
def test_refuses_what_the_batch_refuses(run_batch, tmp_path, covariance, arguments, message):
    resin = tmp_path / "resin.toml"
    law = 'name = "LDPE"\nlaw = "cross"\neta0 = 2400.0\nlambda = 0.35\nn = 0.32\n'
    fit = ('[fit]\nshear_rate_min_1_s = 0.1\nshear_rate_max_1_s = 1000.0\nparameters = ["eta0", "n"]\n'
           'covariance = [[100.0, 0.01], [0.01, 1e-5]]\ncorrelation = [[1.0, 0.316], [0.316, 1.0]]\n')
    resin.write_text(law + (fit if covariance else ""))
    with pytest.raises(ValueError, match=message) as raised:
        tarnivel.material_uncertainty(material=str(resin), **arguments)
    if not covariance:
        done = run_batch("--material", str(resin), "--material-uncertainty")
        assert done.returncode == 1  # a usage error
        assert done.stderr.strip() == "--material-uncertainty: " + str(raised.value)
