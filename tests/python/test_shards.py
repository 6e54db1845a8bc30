"""tarnivel-batch --shard K/N and --cases FILE.csv: split a study, merge the parts, get the whole study back."""

import random

import pytest

import tarnivel
from conftest import assert_rows_equal, read_study_csv

GRID = ["--sweep", "Qin=0:80:5", "--sweep", "H1=0.03:0.14:4", "--sweep", "TaperGamma=0:0.3:2"]


def merged(parts):
    """The CSVs of shards 1..N as one: the header once, the rows in case order."""
    headers = {part.splitlines()[0] for part in parts}
    assert len(headers) == 1
    rows = [row for part in parts for row in part.splitlines()[1:]]
    return "\n".join([headers.pop(), *sorted(rows, key=lambda row: int(row.split(",", 1)[0]))]) + "\n"


def monte_carlo_cases(count, seed):
    rng = random.Random(seed)
    return [{"Qin": rng.uniform(5, 120), "H1": rng.gauss(0.04, 0.004), "Lend1": rng.uniform(2.0, 3.0)}
            for _ in range(count)]


def write_cases(path, cases):
    names = list(cases[0])
    lines = [",".join(names)] + [",".join(repr(case[name]) for name in names) for case in cases]
    path.write_text("\n".join(lines) + "\n")


@pytest.mark.parametrize("shards", [1, 3, 7])
def test_shards_of_a_grid_together_are_the_whole_study(run_batch, shards):
    whole = run_batch(*GRID)
    assert whole.returncode == 0, whole.stderr
    parts = []
    for k in range(1, shards + 1):
        done = run_batch(*GRID, "--shard", f"{k}/{shards}", "-j", "2")
        assert done.returncode == 0, done.stderr
        numbers = [int(row.split(",", 1)[0]) for row in done.stdout.splitlines()[1:]]
        assert numbers == list(range(k, 41, shards))  # interleaved, global numbers
        parts.append(done.stdout)
    assert merged(parts) == whole.stdout


def test_shards_of_a_case_list_together_are_the_whole_list(run_batch, tmp_path):
    cases = monte_carlo_cases(50, seed=16)
    cases[7]["Qin"] = 0.0  # a failing case among them
    write_cases(tmp_path / "mc.csv", cases)
    whole = run_batch("--cases", "mc.csv", "--csv", "whole.csv")
    assert whole.returncode == 0, whole.stderr
    parts = []
    for k in (1, 2, 3, 4):
        assert run_batch("--cases", "mc.csv", "--shard", f"{k}/4", "--csv", f"part-{k}.csv").returncode == 0
        parts.append((tmp_path / f"part-{k}.csv").read_text())
    assert merged(parts) == (tmp_path / "whole.csv").read_text()


def test_a_case_list_gives_the_modules_figures_bit_for_bit(run_batch, tmp_path):
    cases = monte_carlo_cases(40, seed=4)
    write_cases(tmp_path / "mc.csv", cases)
    done = run_batch("--cases", "mc.csv", "--set", "Rho=1.05")
    assert done.returncode == 0, done.stderr
    batch = read_study_csv(done.stdout)
    study = tarnivel.study([{**case, "Rho": 1.05} for case in cases], 2).drop(columns="Rho")
    assert_rows_equal(batch, study, ["Qin", "H1", "Lend1"])


@pytest.mark.parametrize("content,args,status,message", [
    ("Qin\n1\n", ["--set", "Qin=3"], 1, "parameter Qin is given by --set and by the cases file"),
    ("Qin,Flow\n1,2\n", [], 2, "line 1: column 'Flow' is not a parameter name"),
    ("Qin\n1\n2\n3\n", ["--set", "Rho=x"], 3, "'x' is not a valid floating point value"),
])
def test_a_case_list_that_cannot_run_stops_before_any_case(run_batch, tmp_path, content, args, status, message):
    (tmp_path / "mc.csv").write_text(content)
    done = run_batch("--cases", "mc.csv", *args)
    assert (done.returncode, done.stdout) == (status, "")
    assert message in done.stderr
