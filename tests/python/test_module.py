"""The tarnivel module against tarnivel-batch: the same figures, reports, messages and failures."""

import math

import numpy
import pytest

import tarnivel
from conftest import DATA, assert_rows_equal

LOCKED = {"Lambda1", "Lambda2", "Eta0", "Gamma0", "PowerN", "GammaCr"}

# (overrides, outcome, message, sweeps): one case of each way to fail.
FAILING = [
    ({"H1": 0.14, "H2": 0.08, "Qin": 300}, "not-converged", "Sorry, this case does not converge.", 50),
    ({"Lin1": 0}, "code-001", "Sorry, this case does not converge (Code-001) !", None),
    ({"L2": 0}, "code-002", "Sorry, this case does not converge (Code-002) !", None),
    ({"Qin": 0}, "fp-fault", "Floating point division by zero", None),
    ({"Gamma0": 0}, "fp-fault", "Floating point division by zero", None),  # while reading: EtaCr
]


def set_args(overrides):
    return [arg for name, value in overrides.items() for arg in ("--set", f"{name}={value!r}")]


class TestParameters:
    def test_defaults_and_table_list_the_21_parameters_in_canonical_order(self):
        values = tarnivel.defaults()
        table = tarnivel.parameter_table()
        assert len(values) == 21
        assert [row["name"] for row in table] == list(values)
        assert {row["name"] for row in table if row["locked"]} == LOCKED
        assert all(row["default"] == values[row["name"]] for row in table)
        assert values["Qin"] == 33.0 and values["TaperGamma"] == 0.1
        assert {row["unit"] for row in table} <= {"cm", "cm2", "-", "Pa.s", "1/s", "g/cm3", "cm3/s"}

    def test_read_data_file_gives_the_parameters_a_report_was_written_with(self, run_batch, tmp_path):
        overrides = {"Qin": 41.5, "Eta0": 12.0, "TaperGamma": 0.25}
        assert run_batch(*set_args(overrides), "-o", "case.txt").returncode == 0
        data_file = tmp_path / "case-data.txt"  # lines 3 to 23 of a report form a data file
        data_file.write_bytes(b"".join((tmp_path / "case.txt").read_bytes().splitlines(keepends=True)[2:23]))
        assert tarnivel.read_data_file(str(data_file)) == {**tarnivel.defaults(), **overrides}

    def test_read_data_file_fails_with_the_batchs_messages(self, tmp_path):
        with pytest.raises(OSError, match="^Data file can not open!$"):
            tarnivel.read_data_file(str(tmp_path / "missing.txt"))
        broken = tmp_path / "broken.txt"
        broken.write_text("Ain1 = 4\n" * 20 + "no equals sign\n")
        with pytest.raises(ValueError, match=f'^"{broken}" is not a correct data file!$'):
            tarnivel.read_data_file(str(broken))
        letters = tmp_path / "letters.txt"
        letters.write_text("x = 1\n" * 20 + "Qin = abc\n")
        with pytest.raises(ValueError, match="'abc' is not a valid floating point value in parameter Qin"):
            tarnivel.read_data_file(str(letters))


class TestSolve:
    def test_default_case_gives_the_reports_figures_and_columns(self):
        r = tarnivel.solve()
        assert r.outcome == "converged" and r.converged and r.message == ""
        assert r.sweeps == 22
        assert f"{r.entrance_pressure_mpa:.3f}" == "0.133"
        assert f"{r.uniformity:.4f}" == "0.9975"
        assert r.entrance_pressure_mpa == r.entrance_pressure_pa / 1e6
        assert r.entrance_pressure_pa == r.P1[0]
        for name in ("P1", "Q1", "P2", "Q2"):
            assert r.columns[name].shape == (101,), name
        for name in ("DelQ1", "Q_DIFF1", "APP_VIS_C2", "SR_S2", "RTime"):
            assert r.columns[name].shape == (100,), name
        assert len(r.columns) == 25
        numpy.testing.assert_array_equal(r.Q_DIFF2, r.columns["Q_DIFF2"])
        # The far ends of both cavities carry (almost) no flow; the exit takes all of Qin.
        assert abs(r.Q1[-1]) < 1e-5 * 33 and abs(r.Q2[-1]) < 1e-5 * 33
        assert math.isclose(r.DelQ2.sum(), 33, rel_tol=1e-4)
        assert r.x_stations[0] == 0 and r.x_stations[-1] == 66 and r.x_stations.shape == (101,)
        numpy.testing.assert_array_equal(r.x_intervals, (r.x_stations[:-1] + r.x_stations[1:]) / 2)

    def test_params_dict_and_keywords_combine_over_the_defaults(self):
        r = tarnivel.solve({"Qin": 40, "W": 60}, Qin=45)
        assert r.params == {**tarnivel.defaults(), "Qin": 45.0, "W": 60.0}
        assert r.x_stations[-1] == 60
        numpy_values = tarnivel.solve({"TaperGamma": numpy.float64(0.2), "Qin": numpy.int64(40)}).params
        assert (numpy_values["TaperGamma"], numpy_values["Qin"]) == (0.2, 40.0)

    @pytest.mark.parametrize("overrides,outcome,message,sweeps", FAILING)
    def test_failing_cases_return_the_programs_outcome_and_message(self, run_batch, overrides, outcome, message,
                                                                   sweeps):
        r = tarnivel.solve(**overrides)
        assert (r.outcome, r.message, r.sweeps) == (outcome, message, sweeps)
        assert not r.converged
        assert r.uniformity is None and r.entrance_pressure_mpa is None and r.entrance_pressure_pa is None
        assert run_batch(*set_args(overrides)).stderr.splitlines()[0] == message

    @pytest.mark.parametrize("call,error,text", [
        (lambda: tarnivel.solve(Qx=1), ValueError, "unknown parameter name 'Qx'; the names are Ain1, TaperGamma"),
        (lambda: tarnivel.solve({"qin": 1}), ValueError, "unknown parameter name 'qin'"),
        (lambda: tarnivel.solve({1: 2.0}), TypeError, "parameter names are strings, not int"),
        (lambda: tarnivel.solve(Qin="33"), TypeError, "parameter Qin must be a real number, not str"),
        (lambda: tarnivel.solve(Qin=True), TypeError, "parameter Qin must be a real number, not bool"),
        (lambda: tarnivel.solve(Qin=None), TypeError, "parameter Qin must be a real number, not NoneType"),
        (lambda: tarnivel.solve(W=float("nan")), ValueError, "parameter W must be finite, not nan"),
        (lambda: tarnivel.solve(Rho=-math.inf), ValueError, "parameter Rho must be finite, not -inf"),
        (lambda: tarnivel.solve([("Qin", 3)]), TypeError, "mapping of names to numbers"),
        (lambda: tarnivel.solve(mode="fast"), ValueError, 'unknown mode "fast"'),
        (lambda: tarnivel.study([{}], mode="Precise"), ValueError, 'unknown mode "Precise"'),
        (lambda: tarnivel.study([{}], threads=0), ValueError, "threads must be at least 1, not 0"),
        (lambda: tarnivel.study([{"Qin": 1}, {"Qin": "2"}]), TypeError, "parameter Qin must be a real number"),
        (lambda: tarnivel.grid({"Qin": (1, 2)}), ValueError, r"an axis is \(FROM, TO, COUNT\)"),
        (lambda: tarnivel.grid({"Qin": (1, 2, 0)}), ValueError, "COUNT of Qin must be 1 to 1000000"),
    ])
    def test_bad_arguments_raise_with_a_message_that_names_the_fault(self, call, error, text):
        with pytest.raises(error, match=text):
            call()


class TestReport:
    @pytest.mark.parametrize("reference,overrides", [
        ("default-report.txt", {}),
        ("qin-100-report.txt", {"Qin": 100}),
        ("taper-0.3-report.txt", {"TaperGamma": 0.3, "Lend1": 2.0}),
    ])
    def test_report_equals_the_reference_reports_byte_for_byte(self, tmp_path, reference, overrides):
        path = tmp_path / "Result.txt"
        r = tarnivel.report(overrides, str(path))
        assert r.converged
        assert path.read_bytes() == (DATA / reference).read_bytes()
        # From a result: the same file again.
        again = tmp_path / "again.txt"
        tarnivel.report(tarnivel.solve(overrides), str(again))
        assert again.read_bytes() == path.read_bytes()

    @pytest.mark.parametrize("overrides", [dict(f[0]) for f in FAILING] + [{"Rho": 0.9, "Lend1": 2.0}])
    def test_report_writes_what_the_batch_writes_also_for_failing_cases(self, run_batch, tmp_path, overrides):
        run_batch(*set_args(overrides), "-o", "batch.txt")
        r = tarnivel.report(overrides, str(tmp_path / "module.txt"))
        solved = tarnivel.solve(overrides)
        assert (r.outcome, r.message, r.sweeps, r.uniformity) == (solved.outcome, solved.message, solved.sweeps,
                                                                  solved.uniformity)
        batch_file, module_file = tmp_path / "batch.txt", tmp_path / "module.txt"
        assert batch_file.exists() == module_file.exists()
        if batch_file.exists():
            assert module_file.read_bytes() == batch_file.read_bytes()

    def test_a_report_that_cannot_be_created_raises_oserror(self, tmp_path):
        with pytest.raises(OSError, match="File can not open!"):
            tarnivel.report({}, str(tmp_path / "no-such-folder" / "Result.txt"))


class TestStudy:
    GRID = ["--sweep", "Qin=0:60:4", "--sweep", "TaperGamma=0:0.3:4", "--sweep", "H1=0.03:0.14:3"]
    AXES = {"Qin": (0, 60, 4), "TaperGamma": (0, 0.3, 4), "H1": (0.03, 0.14, 3)}

    def test_study_of_a_grid_equals_the_batchs_sweep_bit_for_bit(self, batch_sweep):
        batch = batch_sweep(*self.GRID)
        assert set(batch["outcome"]) >= {"converged", "fp-fault"}  # the grid holds failing cases too
        cases = tarnivel.grid(self.AXES)
        for threads in (1, 2):
            assert_rows_equal(batch, tarnivel.study(cases, threads), list(self.AXES))

    def test_grid_slices_are_the_cases_of_the_whole_grid(self):
        whole = tarnivel.grid(self.AXES)
        assert len(whole) == 48 and whole[4] == {"Qin": 0.0, "TaperGamma": 0.1, "H1": 0.085}
        assert tarnivel.grid(self.AXES, start=10, stop=20) == whole[10:20]
        assert tarnivel.grid(self.AXES, start=40, stop=100) == whole[40:]

    def test_study_columns_name_the_parameters_given_and_number_from_first_case(self):
        table = tarnivel.study([{"Qin": 20.0}, {"Rho": 1.0, "Qin": 30.0}], 2, first_case=7)
        assert list(table.columns) == ["case", "Rho", "Qin", "outcome", "sweeps", "entrance_pressure_MPa",
                                       "uniformity", "Q_DIFF2_min_pct", "Q_DIFF2_max_pct", "message"]
        assert list(table["case"]) == [7, 8]
        assert list(table["Rho"]) == [1.2, 1.0]  # a parameter a case does not name keeps its default
        one = tarnivel.solve(Rho=1.0, Qin=30.0)
        row = table.iloc[1]
        assert (row["uniformity"], row["sweeps"]) == (one.uniformity, one.sweeps)
        assert (row["Q_DIFF2_min_pct"], row["Q_DIFF2_max_pct"]) == (one.Q_DIFF2.min(), one.Q_DIFF2.max())

    def test_an_empty_study_is_an_empty_table(self):
        assert len(tarnivel.study([])) == 0

    def test_extra_columns_add_the_columns_on_request_and_change_no_other(self):
        cases = [{"Qin": 20.0}, {"Qin": 0.0}]  # the second fails
        plain = tarnivel.study(cases, 2)
        extra = tarnivel.study(cases, 2, extra_columns=True)
        columns = list(plain.columns)
        at = columns.index("Q_DIFF2_max_pct") + 1
        assert list(extra.columns) == columns[:at] + ["SR_S2_max_1_s"] + columns[at:]
        assert plain.equals(extra.drop(columns="SR_S2_max_1_s"))
        assert extra["SR_S2_max_1_s"].dtype == numpy.float64
        assert extra["SR_S2_max_1_s"][0] == tarnivel.solve(Qin=20.0).columns["SR_S2"].max()
        assert math.isnan(extra["SR_S2_max_1_s"][1])


class TestPreciseMode:
    """mode="precise": the batch's --mode precise, case for case."""

    def test_precise_answers_where_shooting_gives_up_as_the_batch_does(self, run_batch, tmp_path):
        assert tarnivel.solve(A2=0.3).outcome == "code-001"
        precise = tarnivel.solve(A2=0.3, mode="precise")
        assert precise.converged and precise.precise_start == "assumed"
        assert round(precise.entrance_pressure_mpa, 3) == 0.133 and abs(precise.uniformity - 0.960) < 5e-4
        assert precise.error_growth > 1e10 and 0 < precise.step_x_stiffness < 2.785 and precise.newton_steps > 0
        report = tarnivel.report({"A2": 0.3}, str(tmp_path / "ours.txt"), mode="precise")
        assert report.uniformity == precise.uniformity and report.error_growth == precise.error_growth
        assert run_batch("--set", "A2=0.3", "--mode", "precise", "-o", "batch.txt").returncode == 0
        assert (tmp_path / "ours.txt").read_bytes() == (tmp_path / "batch.txt").read_bytes()

    def test_shooting_results_have_no_precise_figures(self):
        shot = tarnivel.solve()
        assert (shot.precise_start, shot.newton_steps, shot.error_growth, shot.step_x_stiffness) == (None,) * 4
        assert tarnivel.solve(L2=0, mode="precise").outcome == "code-002"  # an invalid input stays a fault

    def test_precise_study_equals_the_batchs_precise_sweep(self, batch_sweep):
        batch = batch_sweep("--sweep", "A2=0.3:3:3", "--mode", "precise")
        table = tarnivel.study(tarnivel.grid({"A2": (0.3, 3, 3)}), 2, mode="precise")
        assert list(table.columns)[-5:] == ["precise_start", "newton_steps", "error_growth", "step_x_stiffness",
                                            "message"]
        assert_rows_equal(batch, table, ["A2"])
        assert list(table["precise_start"]) == list(batch["precise_start"]) == ["assumed", "shooting", "shooting"]
        assert list(table["newton_steps"]) == list(batch["newton_steps"])
        assert list(table["error_growth"]) == list(batch["error_growth"])
        assert list(table["step_x_stiffness"]) == list(batch["step_x_stiffness"])
