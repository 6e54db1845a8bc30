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


def test_window_with_melt_columns_is_refused_not_solved_without_its_checks(tmp_path):
    (tmp_path / "w.csv").write_text("material,PowerN\nresin.toml,0.4\n")
    with pytest.raises(ValueError, match="has a material column: .* parameter columns only"):
        tarnivel.window(str(tmp_path / "w.csv"))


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
