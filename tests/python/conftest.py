"""Fixtures of the Python module's tests: the batch front end to compare with, and a scratch folder."""

import io
import os
import pathlib
import subprocess

import pandas
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data"


@pytest.fixture(scope="session")
def batch_exe():
    exe = os.environ.get("TARNIVEL_BATCH", str(ROOT / "build" / "bin" / "tarnivel-batch"))
    if not os.access(exe, os.X_OK):
        pytest.fail(f"tarnivel-batch not found at {exe}; set TARNIVEL_BATCH")
    return exe


@pytest.fixture
def run_batch(batch_exe, tmp_path):
    """Runs tarnivel-batch in the scratch folder; returns the completed process."""

    def run(*args):
        return subprocess.run([batch_exe, *args], cwd=tmp_path, capture_output=True, text=True, check=False)

    return run


def read_study_csv(text):
    # round_trip: pandas' default float parser may miss the last bit.
    return pandas.read_csv(io.StringIO(text), float_precision="round_trip", keep_default_na=False,
                           na_values={"entrance_pressure_MPa": [""], "uniformity": [""], "Q_DIFF2_min_pct": [""],
                                      "Q_DIFF2_max_pct": [""], "sweeps": [""]})


@pytest.fixture
def batch_sweep(run_batch):
    """The batch's CSV of a --sweep study as a DataFrame."""

    def sweep(*args):
        done = run_batch(*args)
        assert done.returncode == 0, done.stderr
        return read_study_csv(done.stdout)

    return sweep


FIGURES = ["entrance_pressure_MPa", "uniformity", "Q_DIFF2_min_pct", "Q_DIFF2_max_pct"]


def assert_rows_equal(batch, study, parameters):
    """Row for row, bit for bit: case numbers, parameter values, outcomes, sweeps, figures and messages."""
    assert len(study) == len(batch)
    assert list(study["case"]) == list(batch["case"])
    for name in parameters:
        assert list(study[name]) == list(batch[name]), name
    assert list(study["outcome"]) == list(batch["outcome"])
    batch_sweeps = [-1 if pandas.isna(s) else int(s) for s in batch["sweeps"]]
    assert list(study["sweeps"]) == batch_sweeps
    for name in FIGURES:
        ours, theirs = study[name].to_numpy(), batch[name].to_numpy()
        assert (pandas.isna(ours) == pandas.isna(theirs)).all(), name
        assert (ours[~pandas.isna(ours)] == theirs[~pandas.isna(theirs)]).all(), name
    assert list(study["message"]) == list(batch["message"])
