"""msglib on a distributed engine: Dask's LocalCluster with two worker
processes on this machine (127.0.0.1 only, no dashboard). A JSON-lines file
of 20,000 requests is read into a dask.bag of message objects, a field is
changed, the objects move between the workers (a repartition and a
reduction by key) and are written back; the result is the one that a
single process gets."""
import logging
import os

import dask.bag as dask_bag
import distributed
import msglib

COUNT = 20000
RIGHTS = ("CALL", "PUT", "CHOOSER")


def make_request(i):
    r = msglib.M_EqStd()
    r.mOptStd.sOptRight = RIGHTS[i % len(RIGHTS)]
    r.mOptStd.dStrike = 50.0 + (i * 7919) % 1000 / 8
    underlying = r.maUnderSpecB.append()
    underlying.dBasePrice = 100.0 + i % 13
    underlying.sCcy = "KRW"
    r.maUnderData.resize(1)
    r.maUnderData[0].daCorrCoeff.extend([1.0, i / COUNT])
    return r


def parse(line):
    return msglib.M_EqStd.from_json(line)


def shift_strike(r):
    r.mOptStd.dStrike += 2.5
    return r


def right_of(r):
    return r.mOptStd.sOptRight


def higher_strike(a, b):
    return a if a.mOptStd.dStrike >= b.mOptStd.dStrike else b


def to_line(r):
    return r.to_json()


def single_process(lines):
    """The same road in this process alone."""
    shifted = [shift_strike(parse(line)) for line in lines]
    highest = {}
    for r in shifted:
        key = right_of(r)
        highest[key] = higher_strike(highest[key], r) if key in highest else r
    return [to_line(r) for r in shifted], {key: to_line(r) for key, r in highest.items()}


def outgoing_transfers(dask_worker):
    log = getattr(dask_worker, "transfer_outgoing_log", None)
    if log is None:
        log = dask_worker.outgoing_transfer_log
    return len(log)


def test_a_bag_of_requests_on_a_local_cluster(tmp_path):
    source = tmp_path / "requests.jsonl"
    lines = [make_request(i).to_json() for i in range(COUNT)]
    source.write_text("".join(line + "\n" for line in lines), encoding="utf-8")
    expected_lines, expected_highest = single_process(lines)

    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster, timeout=60) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        requests = dask_bag.read_text(str(source), blocksize=256 * 1024).map(parse).map(shift_strike)
        assert requests.npartitions > 2
        # Repartitioning joins partitions that the two workers computed, so
        # message objects travel between them, pickled.
        moved = requests.repartition(npartitions=3)
        out = str(tmp_path / "out" / "*.jsonl")
        written = moved.map(to_line).to_textfiles(out, compute=False)
        # A reduction by key: each partition's best object per key goes to
        # the one that combines them.
        highest = moved.foldby(right_of, higher_strike, combine=higher_strike)
        _, pairs = client.compute([written, highest], sync=True, timeout=120)
        transfers = client.run(outgoing_transfers)
    assert sum(transfers.values()) > 0, transfers

    files = sorted(os.listdir(tmp_path / "out"), key=lambda name: int(name.split(".")[0]))
    assert len(files) == 3
    back = []
    for name in files:
        back += (tmp_path / "out" / name).read_text(encoding="utf-8").splitlines()
    assert back == expected_lines
    assert {key: to_line(r) for key, r in pairs} == expected_highest
    assert all(type(r) is msglib.M_EqStd for _, r in pairs)
