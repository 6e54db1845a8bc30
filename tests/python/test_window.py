"""tarnivel.window and tarnivel.optimise against tarnivel-batch: the same figures, bit for bit."""

import io

import pandas
import pytest

import tarnivel
from conftest import read_study_csv

WINDOW_CSV = "label,Qin,PowerN,weight\nnominal,33,0.5,2\n\"low, thin\",15,0.4,1\nhigh,60,0.6,1\n"
POINTS = [
    {"label": "nominal", "Qin": 33, "PowerN": 0.5, "weight": 2},
    {"label": "low, thin", "Qin": 15, "PowerN": 0.4},
    {"label": "high", "Qin": 60, "PowerN": 0.6},
]
VARY = {"TaperGamma": (-0.5, 1.5), "Lend1": (1, 3)}


def test_window_equals_the_batchs_rows_and_summary(run_batch, tmp_path):
    (tmp_path / "w.csv").write_text(WINDOW_CSV)
    done = run_batch("--window", "w.csv", "--csv", "points.csv", "--set", "W=64")
    assert done.returncode == 0, done.stderr
    batch = read_study_csv((tmp_path / "points.csv").read_text())
    for points in (str(tmp_path / "w.csv"), POINTS):
        table = tarnivel.window(points, {"W": 64}, threads=2)
        assert list(table.columns) == list(batch.columns)
        assert list(table["label"]) == list(batch["label"])
        for name in ("weight", "Qin", "PowerN", "entrance_pressure_MPa", "uniformity", "Q_DIFF2_min_pct",
                     "Q_DIFF2_max_pct"):
            assert list(table[name]) == list(batch[name]), name
        assert table.attrs["worst_point"] == "low, thin"
        assert table.attrs["worst_uniformity"] == min(batch["uniformity"])
        mean = (2 * batch["uniformity"][0] + batch["uniformity"][1] + batch["uniformity"][2]) / 4
        assert f"Weighted mean U: {table.attrs['mean_uniformity']:.10f}" in done.stdout
        assert table.attrs["mean_uniformity"] == pytest.approx(mean, abs=1e-15)


@pytest.mark.parametrize("points, error, message", [
    ([], ValueError, "at least one point"),
    ([{"Qin": 15, "weight": 0}], ValueError, "positive number"),
    ([{"Speed": 15}], ValueError, "unknown parameter name 'Speed'"),
    ("no-such-window.csv", OSError, "cannot read"),
])
def test_window_refuses_bad_points(points, error, message):
    with pytest.raises(error, match=message):
        tarnivel.window(points)


CROSS = """name = "LDPE film grade"
law = "cross"
eta0 = 2400.0
lambda = 0.35
n = 0.32
[temperature]
shift = "arrhenius"
reference_C = 210.0
activation_energy_J_per_mol = 45000.0
[fit]
shear_rate_min_1_s = 1.0
shear_rate_max_1_s = 1000.0
"""


def assert_frames_equal(table, batch):
    """Every column of the batch's CSV, in its order, cell for cell."""
    assert list(table.columns) == list(batch.columns)
    for name in batch.columns:
        ours = list(table[name])
        theirs = list(batch[name])
        assert ours == theirs, name


# A window of melts: the file's material and temperature columns (a point at
# its material's reference temperature when the file has no temperature
# column), a point's dict entries, and material= with temperature= for every
# point, each the batch's --window --csv cell for cell, warnings included.
@pytest.mark.parametrize("window_csv, args, kwargs", [
    ("label,Qin,material,temperature\ncold,30,resin.toml,200\nhot,36,resin.toml,230\n", [], {}),
    ("label,Qin,material\ncold,30,resin.toml\nhot,36,resin.toml\n", ["--temperature", "215"], {"temperature": 215}),
    ("label,Qin,material\ncold,30,resin.toml\nhot,36,resin.toml\n", [], {}),
    ("label,Qin\ncold,30\nhot,36\n", ["--material", "resin.toml", "--temperature", "220"],
     {"material": "resin.toml", "temperature": 220}),
], ids=["columns", "column-and-temperature", "reference-temperature", "material-argument"])
def test_window_of_melts_equals_the_batchs_rows(run_batch, tmp_path, monkeypatch, window_csv, args, kwargs):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "resin.toml").write_text(CROSS)
    (tmp_path / "w.csv").write_text(window_csv)
    done = run_batch("--window", "w.csv", "--csv", "points.csv", *args)
    assert done.returncode == 0, done.stderr
    batch = read_study_csv((tmp_path / "points.csv").read_text())
    table = tarnivel.window("w.csv", threads=2, **kwargs)
    assert_frames_equal(table, batch)
    assert "slot 1 runs above" in table["warnings"][0], table["warnings"][0]
    assert table.attrs["worst_uniformity"] == min(batch["uniformity"])
    rows = batch.to_dict("records")
    points = [{"label": r["label"], "Qin": r["Qin"], **({} if "material" in kwargs else
              {"material": r["material"], "temperature": r["temperature_C"]})} for r in rows]
    from_dicts = tarnivel.window(points, threads=1, **({"material": kwargs["material"],
                                                        "temperature": kwargs["temperature"]}
                                                       if "material" in kwargs else {}))
    assert list(from_dicts["uniformity"]) == list(batch["uniformity"])
    assert list(from_dicts["temperature_C"]) == list(batch["temperature_C"])


@pytest.mark.parametrize("points, kwargs, message", [
    ([{"Qin": 30, "temperature": 200}], {}, "^point 1: the temperature needs a material$"),
    ([{"Qin": 30, "material": "resin.toml", "temperature": 200}], {"temperature": 210},
     "^point 1: the temperature is given by temperature= and by the point$"),
    ([{"Qin": 30}], {"temperature": 210}, "^temperature needs a material$"),
    ([{"PowerN": 0.4, "material": "resin.toml"}], {}, "^point 1: with a material, parameters 16-19"),
    ([{"Qin": 30, "material": "none.toml"}], {}, "^point 1: .*none.toml"),
])
def test_window_refuses_melts_as_the_batch_does(tmp_path, monkeypatch, points, kwargs, message):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "resin.toml").write_text(CROSS)
    with pytest.raises(ValueError, match=message):
        tarnivel.window(points, **kwargs)


def test_optimise_with_a_material_equals_the_batch(run_batch, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "resin.toml").write_text(CROSS)
    done = run_batch("--material", "resin.toml", "--temperature", "230", "--optimise", "TaperGamma=-0.5:1.5",
                     "--max-evaluations", "30", "--csv", "trace.csv", "-j", "1")
    assert done.returncode == 0, done.stderr
    trace = pandas.read_csv(tmp_path / "trace.csv", float_precision="round_trip", keep_default_na=False,
                            na_values={"uniformity": [""], "objective": [""]})
    result = tarnivel.optimise({"TaperGamma": (-0.5, 1.5)}, material="resin.toml", temperature=230,
                               max_evaluations=30, threads=1)
    assert list(result["trace"]["uniformity"]) == list(trace["uniformity"])
    assert list(result["trace"]["warnings"]) == list(trace["warnings"])
    assert f"{result['optimum']['uniformity']:.10f}" in done.stdout
    assert result["optimum"]["texts"][0] in done.stdout
    (tmp_path / "w.csv").write_text("label,Qin,material,temperature\ncold,30,resin.toml,200\nhot,36,resin.toml,230\n")
    done = run_batch("--window", "w.csv", "--optimise", "TaperGamma=-0.5:1.5", "--max-evaluations", "20", "-j", "1")
    assert done.returncode == 0, done.stderr
    over = tarnivel.optimise({"TaperGamma": (-0.5, 1.5)}, window="w.csv", max_evaluations=20, threads=1)
    rows = {line[2:34].strip(): line[36:].split() for line in done.stdout.splitlines() if line.startswith("  ")}
    assert rows["worst U"][2] == f"{over['window_optimum_over_window']['worst_uniformity']:.10f}"


def test_optimise_equals_the_batch(run_batch, tmp_path):
    # One thread each: the trace lists the dies in the order they finished.
    done = run_batch("--optimise", "TaperGamma=-0.5:1.5", "--optimise", "Lend1=1:3", "--max-evaluations", "60",
                     "--csv", "trace.csv", "-j", "1")
    assert done.returncode == 0, done.stderr
    trace = pandas.read_csv(tmp_path / "trace.csv", float_precision="round_trip", keep_default_na=False,
                            na_values={"uniformity": [""], "objective": [""]})
    result = tarnivel.optimise(VARY, max_evaluations=60, threads=1)
    assert result["status"] == "found"
    assert list(result["trace"]["uniformity"]) == list(trace["uniformity"])
    assert list(result["trace"]["TaperGamma"]) == list(trace["TaperGamma"])
    # The optimum at its resolved texts: the batch's last rows are those texts (rounding, report digits).
    assert result["optimum"]["uniformity"] in list(trace["uniformity"])
    assert f"{result['optimum']['uniformity']:.10f}" in done.stdout
    assert result["optimum"]["texts"][0] in done.stdout


def test_optimise_over_a_window_equals_the_batchs_summary(run_batch, tmp_path):
    (tmp_path / "w.csv").write_text(WINDOW_CSV)
    done = run_batch("--window", "w.csv", "--optimise", "TaperGamma=-0.5:1.5", "--optimise", "Lend1=1:3",
                     "--max-evaluations", "30", "-j", "2")
    assert done.returncode == 0, done.stderr
    result = tarnivel.optimise(VARY, window=str(tmp_path / "w.csv"), max_evaluations=30, threads=1)
    rows = {line[2:34].strip(): line[36:].split() for line in done.stdout.splitlines() if line.startswith("  ")}
    designs = [result["start_over_window"], result["single_point_optimum_over_window"],
               result["window_optimum_over_window"]]
    assert rows["worst U"] == [f"{d['worst_uniformity']:.10f}" for d in designs]
    assert rows["weighted mean U"] == [f"{d['mean_uniformity']:.10f}" for d in designs]
    assert rows["TaperGamma"][2] == result["optimum"]["texts"][0]
    assert designs[2]["worst_uniformity"] >= designs[0]["worst_uniformity"]
    assert list(result["trace"].columns)[-3:] == ["worst_point", "mean_uniformity", "max_entrance_pressure_MPa"]


def test_optimise_refuses_what_the_batch_refuses():
    with pytest.raises(ValueError, match="outside"):
        tarnivel.optimise({"Lend1": (1, 2)})
    with pytest.raises(ValueError, match="worst-uniformity"):
        tarnivel.optimise(VARY, window=POINTS, objective="max-deviation")
    with pytest.raises(ValueError, match="varied and given by the window"):
        tarnivel.optimise({"Qin": (10, 70)}, window=POINTS)
    with pytest.raises(ValueError, match="^Lend1: FROM must be below TO$"):
        tarnivel.optimise({"Lend1": (2, 2)})
    # A box the optimiser cannot divide, as the batch's "not a range": refused
    # before any work rather than failing inside the search.
    with pytest.raises(ValueError, match="^TaperGamma: the range -1e\\+308:1e\\+308 is too wide to be searched$"):
        tarnivel.optimise({"TaperGamma": (-1e308, 1e308)})
