"""tarnivel.sensitivity and tarnivel.tolerance_study against tarnivel-batch: the same figures, bit for bit."""

import io

import pandas
import pytest

import tarnivel
from conftest import assert_rows_equal, read_study_csv

SENSITIVITY_COLUMNS = ["parameter", "value", "dU_dparameter", "dP1_dparameter_Pa", "elasticity_U", "elasticity_P1"]


def test_sensitivity_equals_the_batch_csv_row_for_row(run_batch, tmp_path):
    done = run_batch("--sensitivity", "--set", "Qin=40", "--set", "Lend1=2.2", "--csv", "s.csv")
    assert done.returncode == 0, done.stderr
    batch = pandas.read_csv(tmp_path / "s.csv", float_precision="round_trip")
    ours = tarnivel.sensitivity({"Qin": 40}, Lend1=2.2)
    assert list(ours.columns) == SENSITIVITY_COLUMNS
    assert len(ours) == 21
    assert ours.equals(batch)
    # The printed table is in the same order.
    printed = [line.split()[0] for line in done.stdout.splitlines() if line.startswith("  ") and "parameter" not in line]
    assert printed == list(ours["parameter"])
    assert ours.attrs["uniformity"] == tarnivel.solve(Qin=40, Lend1=2.2, mode="precise").uniformity


def test_sensitivity_with_a_material_equals_the_batch_csv(run_batch, tmp_path):
    resin = tmp_path / "resin.toml"
    resin.write_text('name = "LDPE"\nlaw = "cross"\neta0 = 2400.0\nlambda = 0.35\nn = 0.32\n'
                     '[temperature]\nshift = "arrhenius"\nreference_C = 210.0\nactivation_energy_J_per_mol = 45000.0\n')
    done = run_batch("--sensitivity", "--material", str(resin), "--temperature", "230", "--csv", "m.csv")
    assert done.returncode == 0, done.stderr
    batch = pandas.read_csv(tmp_path / "m.csv", float_precision="round_trip")
    ours = tarnivel.sensitivity(material=resin, temperature=230)
    assert ours.equals(batch)
    # The law's parameters and the temperature instead of parameters 16-19.
    assert {"eta0", "lambda", "n", "temperature"} <= set(ours["parameter"])
    assert not {"Eta0", "Gamma0", "PowerN", "GammaCr"} & set(ours["parameter"])
    with pytest.raises(ValueError, match="with a material"):
        tarnivel.sensitivity(material=resin, PowerN=0.5)
    with pytest.raises(ValueError, match="temperature needs a material"):
        tarnivel.sensitivity(temperature=230)


def test_sensitivity_of_a_die_that_cannot_be_computed_raises_with_its_outcome():
    with pytest.raises(RuntimeError, match="fp-fault: Floating point division by zero"):
        tarnivel.sensitivity(Qin=0)


def summary_line(stdout, label):
    for line in stdout.splitlines():
        if line.startswith("  " + label):
            return line[len(label) + 2 :].split()
    raise AssertionError(f"no line {label!r} in\n{stdout}")


@pytest.mark.parametrize("distribution", ["uniform", "normal"])
def test_tolerance_study_equals_the_batch(run_batch, tmp_path, distribution):
    args = ["--tolerance", "H1=0.001", "--tolerance", "Lend1=0.01", "--samples", "40", "--seed", "5",
            "--distribution", distribution, "--min-uniformity", "0.9975", "--set", "Qin=36", "--csv", "mc.csv"]
    done = run_batch(*args, "-j", "2")
    assert done.returncode == 0, done.stderr
    batch = read_study_csv((tmp_path / "mc.csv").read_text())

    study = tarnivel.tolerance_study({"Qin": 36}, tolerances={"H1": 0.001, "Lend1": 0.01}, samples=40, seed=5,
                                     distribution=distribution, min_uniformity=0.9975, threads=1)
    assert_rows_equal(batch, study.samples, ["H1", "Lend1"])
    assert list(study.samples["newton_steps"]) == list(batch["newton_steps"])
    s = study.summary
    for label, row, digits in [("uniformity U, minimum", "uniformity_min", 10),
                               ("uniformity U, 5th percentile", "uniformity_p5", 10),
                               ("uniformity U, median", "uniformity_p50", 10),
                               ("entrance pressure (MPa), 99th", "entrance_pressure_MPa_p99", 6)]:
        printed = summary_line(done.stdout, label)
        assert printed == [f"{s.loc[row, 'monte_carlo']:.{digits}f}", f"{s.loc[row, 'linear_estimate']:.{digits}f}"]
    share = summary_line(done.stdout, "share with U below 0.9975")
    assert share[0] == f"{100 * s.loc['share_below', 'monte_carlo']:.2f}"
    assert study.solved == 40


def test_tolerance_study_refuses_what_the_batch_refuses():
    tolerances = {"H1": 0.001}
    with pytest.raises(ValueError, match="unknown parameter name 'Gap'"):
        tarnivel.tolerance_study(tolerances={"Gap": 0.001})
    with pytest.raises(ValueError, match="the tolerance of H1 must be at least 0"):
        tarnivel.tolerance_study(tolerances={"H1": -0.001})
    with pytest.raises(ValueError, match="samples must be 1 to 1000000, not 0"):
        tarnivel.tolerance_study(tolerances=tolerances, samples=0)
    with pytest.raises(ValueError, match='unknown distribution "gauss"'):
        tarnivel.tolerance_study(tolerances=tolerances, distribution="gauss")
    with pytest.raises(ValueError, match='unknown mode "fast"'):
        tarnivel.tolerance_study(tolerances=tolerances, mode="fast")
