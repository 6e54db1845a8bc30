"""Die bodies from Python: die_body= of every call that takes material=, and the crown search, with the batch's figures."""

import pandas
import pytest

import tarnivel
from conftest import read_study_csv

MID_WIDTH = """[deflection]
model = "local"
slot2_per_P1_um_per_MPa = { x_cm = [0.0, 33.0, 66.0], um_per_MPa = [2.0, 40.0, 2.0] }
slot2_per_P2_um_per_MPa = { x_cm = [0.0, 33.0, 66.0], um_per_MPa = [2.0, 60.0, 2.0] }
"""

# The same body as a dict of the file's tables.
MID_WIDTH_DICT = {"deflection": {
    "model": "local",
    "slot2_per_P1_um_per_MPa": {"x_cm": [0.0, 33.0, 66.0], "um_per_MPa": [2.0, 40.0, 2.0]},
    "slot2_per_P2_um_per_MPa": {"x_cm": [0.0, 33.0, 66.0], "um_per_MPa": [2.0, 60.0, 2.0]},
}}


@pytest.fixture
def body(tmp_path):
    path = tmp_path / "mid.toml"
    path.write_text(MID_WIDTH)
    return path


def test_a_path_and_a_dict_give_the_batch_study(body, run_batch):
    done = run_batch("--die-body", str(body), "--sweep", "Qin=40:60:2", "--mode", "precise")
    assert done.returncode == 0, done.stderr
    batch = read_study_csv(done.stdout)
    for die_body in (body, MID_WIDTH_DICT):
        study = tarnivel.study([{"Qin": 40.0}, {"Qin": 60.0}], mode="precise", die_body=die_body)
        columns = list(study.columns)
        assert columns[columns.index("Q_DIFF2_max_pct") + 1:][:3] == ["die_body", "max_opening_slot1_um",
                                                                      "max_opening_slot2_um"]
        for name in ("uniformity", "entrance_pressure_MPa", "max_opening_slot2_um"):
            assert list(study[name]) == list(batch[name]), name
        r = tarnivel.solve(Qin=60.0, mode="precise", die_body=die_body)
        assert r.uniformity == batch["uniformity"][1]
    assert list(tarnivel.study([{"Qin": 40.0}], die_body=body)["die_body"]) == [str(body)]


def test_sensitivity_and_report_take_the_body(body, run_batch, tmp_path):
    done = run_batch("--die-body", str(body), "--set", "Qin=60", "--sensitivity", "--csv", "s.csv")
    assert done.returncode == 0, done.stderr
    batch = pandas.read_csv(tmp_path / "s.csv", float_precision="round_trip")
    ours = tarnivel.sensitivity(Qin=60.0, die_body=body)
    assert list(ours["parameter"]) == list(batch["parameter"])
    assert list(ours["dU_dparameter"]) == list(batch["dU_dparameter"])
    assert "slot2_per_P2_um_per_MPa[2]" in list(ours["parameter"])
    tarnivel.report({"Qin": 60.0}, tmp_path / "r.txt", die_body=body)
    lines = (tmp_path / "r.txt").read_bytes().decode("cp932").split("\r\n")
    assert lines[236] == f"Die body = {body}"


@pytest.mark.parametrize("kwargs, message", [
    ({"H2": 0.04, "die_body": {"machined": {"slot2_gap": 0.039}}}, "H2: the die body's machined slot2_gap replaces it"),
    ({"W": 60.0, "die_body": {"machined": {"slot2_gap": {"x_cm": [0.0, 66.0], "gap_cm": [0.04, 0.04]}}}},
     "lies beyond the die width W = 60 cm"),
    ({"die_body": {"deflection": {"model": "fem"}}}, "must be local or matrix"),
    ({"die_body": "no-such-body.toml"}, "no-such-body.toml: cannot be opened"),
])
def test_bad_bodies_are_refused_as_the_batch_refuses_them(kwargs, message):
    with pytest.raises(ValueError, match=message.replace("[", r"\[")):
        tarnivel.solve(**kwargs)


def test_optimise_crown_is_the_batch_crown(body, run_batch, tmp_path):
    done = run_batch("--die-body", str(body), "--set", "Qin=60", "--optimise-crown", "slot2:7", "--csv", "c.csv")
    assert done.returncode == 0, done.stderr
    batch = pandas.read_csv(tmp_path / "c.csv", float_precision="round_trip", keep_default_na=False)
    crown = tarnivel.optimise_crown("slot2:7", {"Qin": 60.0}, die_body=MID_WIDTH_DICT,
                                    write_die_body=tmp_path / "crowned.toml")
    assert crown["found"]
    assert crown["evaluations"] == len(batch)
    assert crown["solves"] == crown["evaluations"] + 1
    trace = crown["trace"]
    for j in range(1, 8):
        assert list(trace[f"slot2_gap[{j}]"]) == list(batch[f"slot2_gap[{j}]"])
    assert list(trace["uniformity"]) == list(batch["uniformity"])
    assert crown["crowned"]["worst_uniformity"] > 0.9999 > crown["uncrowned"]["worst_uniformity"]
    assert all(abs(g - 0.04) <= 50e-4 for g in crown["gaps_cm"])
    # The crowned body, as a value or as the file written, is the crowned die.
    again = tarnivel.solve(Qin=60.0, mode="precise", die_body=crown["die_body"])
    assert again.uniformity == crown["crowned"]["worst_uniformity"]
    from_file = tarnivel.solve(Qin=60.0, mode="precise", die_body=tmp_path / "crowned.toml")
    assert from_file.uniformity == again.uniformity


def test_optimise_crown_over_a_window_is_the_batch_crown(body, run_batch, tmp_path):
    (tmp_path / "w.csv").write_text("label,Qin\nlow,40\nhigh,60\n")
    done = run_batch("--die-body", str(body), "--window", "w.csv", "--optimise-crown", "slot2:7", "--csv", "c.csv")
    assert done.returncode == 0, done.stderr
    batch = pandas.read_csv(tmp_path / "c.csv", float_precision="round_trip", keep_default_na=False)
    crown = tarnivel.optimise_crown("slot2:7", die_body=body, window=tmp_path / "w.csv")
    assert crown["evaluations"] == len(batch)
    assert crown["solves"] == 2 * crown["evaluations"] + 2  # each crown at both points, and the rigid die
    assert list(crown["trace"]["mean_uniformity"]) == list(batch["mean_uniformity"])
    # The worst point's U rises from the uncrowned die's to the crowned one's.
    assert crown["crowned"]["worst_uniformity"] > crown["uncrowned"]["worst_uniformity"] + 0.02
