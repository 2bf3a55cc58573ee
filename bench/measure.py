#!/usr/bin/env python3
"""Measures permitctl against the floor client; run by bench/run.sh.

Expects to run inside a private mount namespace in which /var/run is a
directory of the benchmark's own (so the token cache written here is not the
host's). Starts permitd, goes through the first-run setup on a pseudo
terminal, finds the largest page that fits in one reply, checks that
permitctl and the floor print the same text from the "Total:" line on, then
runs interleaved rounds and prints the figures.
"""

import argparse
import os
import pty
import re
import select
import signal
import statistics
import subprocess
import sys
import time

RECEIVE_LIMIT = 4 * 1024 * 1024
TIMER = None  # the spawn_timer program
ADMIN = ("admin@example.com", "admin", "Bench-pass-1234")


def fail(msg):
    print("bench: " + msg, file=sys.stderr)
    sys.exit(1)


def start_service(permitd, work, preload):
    log = open(os.path.join(work, "permitd.log"), "w")
    proc = subprocess.Popen(
        [permitd, "--listen", "127.0.0.1:0", "--preload-licenses", str(preload), "--max-page-size", str(max(preload, 1)),
         "--token-ttl", "86400", "--code-file", os.path.join(work, "codes")],
        stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    deadline = time.time() + 120
    while time.time() < deadline:
        with open(log.name) as f:
            m = re.search(r" event=start .*? listen=(\S+)", f.read())
        if m:
            return proc, m.group(1)
        if proc.poll() is not None:
            fail("permitd exited early; see " + log.name)
        time.sleep(0.05)
    fail("permitd did not start")


def first_run_setup(permitctl, cwd, codes):
    """Creates the administrator through permitctl's setup guide on a pty;
    the guide logs in and writes the token cache."""
    master, slave = pty.openpty()
    proc = subprocess.Popen([permitctl, "license", "list", "--pageSize", "1"],
                            stdin=slave, stdout=slave, stderr=slave, cwd=cwd,
                            start_new_session=True)
    os.close(slave)
    seen = b""

    def wait_for(prompt):
        nonlocal seen
        deadline = time.time() + 30
        while prompt not in seen:
            if time.time() > deadline:
                fail("setup guide: no prompt %r; got %r" % (prompt, seen))
            r, _, _ = select.select([master], [], [], 0.2)
            if r:
                try:
                    seen += os.read(master, 4096)
                except OSError:
                    fail("setup guide ended early: %r" % seen)
        seen = seen[seen.index(prompt) + len(prompt):]

    email, user, password = ADMIN
    wait_for(b"Enter Admin Email: ")
    os.write(master, email.encode() + b"\n")
    wait_for(b"Enter Email Verification Code: ")
    with open(codes) as f:
        code = re.findall(r" event=code email=\S+ code=(\S+)", f.read())[-1]
    os.write(master, code.encode() + b"\n")
    wait_for(b"Enter Admin Username: ")
    os.write(master, user.encode() + b"\n")
    wait_for(b"Enter Admin Password: ")
    os.write(master, password.encode() + b"\n")
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    if proc.wait() != 0:
        fail("setup guide failed: %r" % seen)
    os.close(master)


def run(argv, cwd, capture=False):
    """Runs argv once under the timer; gives (wall seconds, peak RSS in KiB,
    exit status, minor page faults, output or None)."""
    out_path = os.path.join(cwd, ".out") if capture else os.devnull
    res = subprocess.run([TIMER, out_path] + argv, cwd=cwd, check=True,
                         stdout=subprocess.PIPE, text=True)
    wall, rss, code, faults = res.stdout.split()
    output = None
    if capture:
        with open(out_path, "rb") as f:
            output = f.read()
    return float(wall), int(rss), int(code), int(faults), output


def reply_too_large(command, cwd, n):
    """Whether a page of n rows exceeds the receive limit (None: it fits)."""
    stderr_path = os.path.join(cwd, ".err")
    with open(stderr_path, "w") as err:
        code = subprocess.call(command + ["--pageSize", str(n)],
                               cwd=cwd, stdout=subprocess.DEVNULL, stderr=err)
    if code == 0:
        return None
    text = open(stderr_path).read()
    m = re.search(r"larger than max \((\d+) vs\. (\d+)\)", text)
    if not m:
        fail("%s --pageSize %d failed: %s" % (" ".join(command[1:]), n, text))
    return int(m.group(1))


def largest_page(command, cwd, available):
    size = reply_too_large(command, cwd, available)
    if size is None:
        fail("all %d preloaded rows fit in one reply; preload more" % available)
    # Rows differ a little in size: start from the average and bisect.
    guess = available * RECEIVE_LIMIT // size
    lo, hi = max(1, guess * 98 // 100), min(available, guess * 102 // 100 + 1)
    if reply_too_large(command, cwd, lo) is not None:
        lo = 1
    if reply_too_large(command, cwd, hi) is None:
        fail("bisection bounds")
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if reply_too_large(command, cwd, mid) is None:
            lo = mid
        else:
            hi = mid
    return lo


def start_bench_service(program, work, rows):
    log = open(os.path.join(work, "bench_service.log"), "w")
    proc = subprocess.Popen([program, "--licenses", str(rows), "--users", str(rows)],
                            stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    deadline = time.time() + 120
    while time.time() < deadline:
        with open(log.name) as f:
            m = re.search(r"bench service listening on (\S+)", f.read())
        if m:
            return proc, m.group(1)
        if proc.poll() is not None:
            fail("bench service exited early; see " + log.name)
        time.sleep(0.05)
    fail("bench service did not start")


def client_dir(work, name, address):
    """A working directory whose configuration names the service at address."""
    cwd = os.path.join(work, name)
    os.makedirs(os.path.join(cwd, "config"), exist_ok=True)
    with open(os.path.join(cwd, "config", "license.conf"), "w") as f:
        f.write("api:\n  grpc_m: %s\n" % address)
    return cwd


def from_total(output):
    i = output.find(b"Total:")
    return output[i:] if i >= 0 else b""


def summary(label, walls, rss, faults):
    ms = [w * 1000 for w in walls]
    return ("%-36s median %8.2f ms  min-max %8.2f-%8.2f ms  peak RSS %6.1f MiB (max %.1f)"
            "  faults %6d") % (
        label, statistics.median(ms), min(ms), max(ms),
        statistics.median(rss) / 1024, max(rss) / 1024, statistics.median(faults))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--permitctl", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--permitd", required=True)
    ap.add_argument("--bench-service", required=True)
    ap.add_argument("--timer", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--rounds", type=int, default=30)
    ap.add_argument("--short-pairs", type=int, default=10)
    ap.add_argument("--preload", type=int, default=60000)
    ap.add_argument("--baseline", help="another permitctl (an earlier build) measured in the same rounds")
    a = ap.parse_args()
    global TIMER
    TIMER = a.timer

    service, address = start_service(a.permitd, a.work, a.preload)
    bench, bench_address = None, None
    try:
        full = client_dir(a.work, "work", address)
        first_run_setup(a.permitctl, full, os.path.join(a.work, "codes"))
        if not os.path.exists("/var/run/zelc.token"):
            fail("no token cache after the setup guide")
        # The token cache now holds a fresh token, which the bench service
        # takes as it takes any.
        bench, bench_address = start_bench_service(a.bench_service, a.work, a.preload)
        short = client_dir(a.work, "short", bench_address)

        license_list = [a.permitctl, "license", "list"]
        user_list = [a.permitctl, "user", "list", "regular"]
        big = largest_page(license_list, full, a.preload)
        big_short = largest_page(license_list, short, a.preload)
        big_users = largest_page(user_list, short, a.preload)
        print("permitd %s, %d licenses; largest page under %d bytes: %d rows"
              % (address, a.preload, RECEIVE_LIMIT, big))
        print("bench service %s, %d short licenses and users; largest pages: %d licenses, "
              "%d users" % (bench_address, a.preload, big_short, big_users))

        cases = []
        for label, cwd, mine, floor in (
                ("full rows, 10", full, license_list + ["--pageSize", "10"], [a.floor, "10"]),
                ("full rows, %d" % big, full, license_list + ["--pageSize", str(big)],
                 [a.floor, str(big)]),
                ("short rows, 10", short, license_list + ["--pageSize", "10"], [a.floor, "10"]),
                ("short rows, %d" % big_short, short,
                 license_list + ["--pageSize", str(big_short)], [a.floor, str(big_short)]),
                ("users, %d" % big_users, short, user_list + ["--pageSize", str(big_users)],
                 [a.floor, "users", str(big_users)])):
            _, _, c1, _, o1 = run(mine, cwd, capture=True)
            _, _, c2, _, o2 = run(floor, cwd, capture=True)
            if c1 != 0 or c2 != 0:
                fail("%s: exit statuses %d and %d" % (label, c1, c2))
            if not from_total(o1) or from_total(o1) != from_total(o2):
                fail("%s: permitctl and the floor print different tables" % label)
            if a.baseline:
                _, _, c3, _, o3 = run([a.baseline] + mine[1:], cwd, capture=True)
                if c3 != 0 or o3 != o1:
                    fail("%s: the baseline prints something else" % label)
            print("%s: outputs equal from \"Total:\" on (%d bytes)" % (label, len(from_total(o1))))
            cases.append((label, cwd, mine, floor))
        cases.append(("-h", full, [a.permitctl, "-h"], ["/bin/true"]))
        # A few milliseconds against a few milliseconds: single pairs scatter
        # widely with the machine's wake-up latencies, so each round runs
        # this case several times over, keeping the estimate of its median
        # as steady as the long cases'.
        pairs = {"-h": a.short_pairs}

        results = {label: ([], [], [], [], [], [], []) for label, _, _, _ in cases}
        base = {label: ([], [], [], []) for label, _, _, _ in cases}
        for r in range(a.rounds + 1):
            for label, cwd, mine, floor in cases:
                for _ in range(pairs.get(label, 1)):
                    pair = [(0, mine), (1, floor)]
                    if a.baseline:
                        pair.append((2, [a.baseline] + mine[1:]))
                    if r % 2:
                        pair.reverse()
                    got = {}
                    for which, argv in pair:
                        wall, rss, code, faults, _ = run(argv, cwd)
                        if code != 0:
                            fail("%s: %s exited with %d" % (label, argv[0], code))
                        got[which] = (wall, rss, faults)
                    if r == 0:
                        continue  # warm-up round: caches, first connections
                    w1, r1, f1, w2, r2, f2, ratio = results[label]
                    w1.append(got[0][0]); r1.append(got[0][1]); f1.append(got[0][2])
                    w2.append(got[1][0]); r2.append(got[1][1]); f2.append(got[1][2])
                    ratio.append(got[0][0] / got[1][0])
                    if a.baseline:
                        bw, br, bf, bratio = base[label]
                        bw.append(got[2][0]); br.append(got[2][1]); bf.append(got[2][2])
                        bratio.append(got[2][0] / got[1][0])

        print()
        print("%d interleaved rounds (%d pairs a round for -h)" % (a.rounds, a.short_pairs))
        for label, _, mine, floor in cases:
            w1, r1, f1, w2, r2, f2, ratio = results[label]
            name = "permitctl -h" if label == "-h" else "permitctl %s" % label
            other = "/bin/true" if label == "-h" else "floor %s" % label
            print(summary(name, w1, r1, f1))
            print(summary(other, w2, r2, f2))
            if a.baseline:
                bw, br, bf, bratio = base[label]
                print(summary("baseline %s" % label, bw, br, bf))
                print("  ratio baseline/%s: median %.3f; peak RSS ratio %.2f" % (
                    "true" if label == "-h" else "floor", statistics.median(bratio),
                    statistics.median(br) / statistics.median(r2)))
            if label == "-h":
                target = 2.0
            elif label.endswith(", 10"):
                target = 0.5
            else:
                target = 0.4
            med = statistics.median(ratio)
            line = "  ratio permitctl/%s: median %.3f (min %.3f, max %.3f) of %d pairs; target <= %.1f" % (
                "true" if label == "-h" else "floor", med, min(ratio), max(ratio), len(ratio), target)
            if label != "-h":
                line += "; peak RSS ratio %.2f (target <= 0.5)" % (
                    statistics.median(r1) / statistics.median(r2))
            print(line)
    finally:
        for proc in (service, bench):
            if proc is not None:
                proc.send_signal(signal.SIGTERM)
                proc.wait()


if __name__ == "__main__":
    main()
