"""Studies on a Dask cluster of two worker processes on this machine."""

import distributed
import pytest

import tarnivel
import tarnivel.cluster
from conftest import assert_rows_equal


@pytest.fixture(scope="module")
def client():
    # Worker processes inherit PYTHONPATH, so they import the same tarnivel.
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster) as c:
        yield c


def test_grid_on_the_cluster_equals_the_batchs_sweep(client, batch_sweep):
    batch = batch_sweep("--sweep", "Qin=0:60:5", "--sweep", "Lend1=2:3:3", "--sweep", "H2=0.03:0.12:4")
    # Small chunks, the last one short: 60 cases in 7 tasks spread over both workers.
    table = tarnivel.cluster.study_grid_on_dask(
        client, {"Qin": (0, 60, 5), "Lend1": (2, 3, 3), "H2": (0.03, 0.12, 4)}, chunk_size=9)
    assert_rows_equal(batch, table, ["Qin", "Lend1", "H2"])
    assert len(client.scheduler_info()["workers"]) == 2


def test_case_list_on_the_cluster_equals_the_study_on_this_process(client):
    cases = [{"Qin": 10.0 + 0.37 * k, "TaperGamma": (k % 7) / 20, "Rho": 1.0 + k / 1000} for k in range(45)]
    cases[13] = {"Qin": 0.0}  # one failing case travels like the others
    table = tarnivel.cluster.study_cases_on_dask(client, cases, chunk_size=10)
    local = tarnivel.study(cases, 1)
    assert table.equals(local)
    assert table["outcome"][13] == "fp-fault"


def test_an_unknown_mode_fails_before_any_task_is_sent(client):
    with pytest.raises(ValueError, match='unknown mode "fast"'):
        tarnivel.cluster.study_grid_on_dask(client, {"Qin": (10, 20, 3)}, mode="fast")
    with pytest.raises(ValueError, match="unknown parameter name 'q'"):
        tarnivel.cluster.study_grid_on_dask(client, {"q": (10, 20, 3)})
