"""tarnivel.lip_settings against tarnivel-batch --set-lip: the same bolt table and interaction matrix, bit for bit."""

import pandas
import pytest

import tarnivel

LIP = """name = "flex lip, 1 inch bolts"
slot = 2
bolt_x_cm = { first = 1.27, pitch = 2.54 }
travel_um = { min = -60.0, max = 60.0 }
influence = "beam"
influence_length_cm = 2.0
"""


@pytest.mark.parametrize("extra", [{}, {"smoothing": 0.01, "objective": "max-deviation"}])
def test_lip_settings_equal_the_batch_csvs(run_batch, tmp_path, extra):
    (tmp_path / "lip.toml").write_text(LIP)
    (tmp_path / "scan.csv").write_text("x_cm,thickness_um\n2,50.4\n22,49.8\n44,49.9\n64,50.5\n")
    args = ["--lip", "lip.toml", "--set-lip", "--measured", "scan.csv", "--set", "Qin=40", "--csv", "b.csv",
            "--interaction-csv", "m.csv"]
    for key, value in extra.items():
        args += [f"--{key}", str(value)]
    done = run_batch(*args)
    assert done.returncode == 0, done.stderr
    bolts, interaction = tarnivel.lip_settings(tmp_path / "lip.toml", {"Qin": 40}, measured=str(tmp_path / "scan.csv"),
                                               **extra)
    batch_bolts = pandas.read_csv(tmp_path / "b.csv", float_precision="round_trip", keep_default_na=False)
    assert list(bolts.columns) == ["bolt", "x_cm", "move_um", "at_limit"]
    assert bolts.equals(batch_bolts)
    batch_matrix = pandas.read_csv(tmp_path / "m.csv", float_precision="round_trip")
    assert len(interaction) == 100 and list(interaction.columns)[-1] == "bolt_26"
    assert interaction.equals(batch_matrix)
    assert f"after {bolts.attrs['uniformity_after']:.8f}" in done.stdout


def test_lip_settings_refuse_a_bad_lip_file_with_the_batch_message(tmp_path):
    (tmp_path / "lip.toml").write_text(LIP.replace("pitch = 2.54", "pitch = 0"))
    with pytest.raises(ValueError, match="key 'bolt_x_cm.pitch': must be positive"):
        tarnivel.lip_settings(str(tmp_path / "lip.toml"))
