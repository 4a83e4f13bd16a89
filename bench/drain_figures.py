#!/usr/bin/env python3
"""Times brindle-bench drain against brindle-bench scan of the same home, round by round.

  drain_figures.py BENCH HOME [ROUNDS]

HOME is a tree from `make_tree.py home`. Each round removes the home's data directory, runs
`scan` (a fresh walk index, the configuration of the data directory: the defaults), then a first
`drain` into the empty data directory, then edits one file in each of ten projects (a new file
renamed over the old one, as an editor saves, and the folder's time moved) and runs a second
`drain` with a --changed path for each. Every run goes under strace (only the sleeps and syncs
are traced, through seccomp, so the run is not slowed) and /usr/bin/time: the sleeps of the
scanning thread are the scanners' pauses while the machine's CPU load is high, and the wall time
less them is given as "net". Figures are seconds; the last lines give each one's range.
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

KINDS = ("node_modules", "target", ".venv", "docs")


def edited_files(home, round_no):
    files = []
    for n in range(10):
        project = os.path.join(home, "code", f"team{n // 25}", f"proj{n:03d}")
        files.append(os.path.join(project, KINDS[n % 4], f"p{round_no % 30:04d}", "m0.js"))
    return files


def edit(path, round_no):
    new = path + ".new~"
    with open(new, "wb") as f:
        f.write(b"y" * (2600 + round_no))
    os.replace(new, path)
    os.utime(os.path.dirname(path))


def timed(bench, args, env, work):
    trace = os.path.join(work, "trace")
    times = os.path.join(work, "time")
    # strace (6.1) lets a new thread stop at every system call until its first traced one; every
    # thread makes set_robust_list first, so tracing it too puts each under the filter at once.
    cmd = ["strace", "-f", "--seccomp-bpf", "-T", "-o", trace,
           "-e", "trace=execve,clock_nanosleep,nanosleep,fsync,fdatasync,set_robust_list",
           "/usr/bin/time", "-o", times, "-f", "%e %U %S", bench] + args
    status = subprocess.call(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    if status != 0:
        sys.exit(f"{' '.join(args)}: exit status {status}")
    wall, user, system = map(float, open(times).read().split()[-3:])
    main = None
    calls = collections.defaultdict(lambda: [0, 0.0])
    for line in open(trace):
        m = re.match(r'(\d+)\s+execve\("([^"]+)"', line)
        if m and m.group(2) == bench:
            main = m.group(1)
        m = re.match(r"(\d+)\s+(\w+)\(.*<([\d.]+)>$", line.strip())
        if m and m.group(2) not in ("execve", "set_robust_list"):
            kind = "sync" if "sync" in m.group(2) else "sleep"
            calls[(m.group(1), kind)][0] += 1
            calls[(m.group(1), kind)][1] += float(m.group(3))
    pauses, paused = calls[(main, "sleep")]
    syncs, synced = calls[(main, "sync")]
    return {"wall": wall, "cpu": user + system, "pauses": pauses, "paused": paused,
            "net": wall - paused, "syncs": syncs, "synced": synced}


def line(name, r):
    return (f"  {name:6} wall {r['wall']:6.2f}  user+sys {r['cpu']:5.2f}  pauses {r['pauses']:4d}"
            f" ({r['paused']:6.2f})  net {r['net']:6.2f}  fsync {r['syncs']} ({r['synced']:.3f})")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    bench, home = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 3
    env = dict(os.environ, HOME=home)
    ratios = collections.defaultdict(list)
    with tempfile.TemporaryDirectory() as work:
        for n in range(rounds):
            load = " ".join(open("/proc/loadavg").read().split()[:3])
            shutil.rmtree(os.path.join(home, ".brindle"), ignore_errors=True)
            scan = timed(bench, ["scan"], env, work)
            first = timed(bench, ["drain", home], env, work)
            args = ["drain", home]
            for path in edited_files(home, n):
                edit(path, n)
                args += ["--changed", path]
            second = timed(bench, args, env, work)
            print(f"round {n}, load average {load}")
            for name, r in (("scan", scan), ("first", first), ("second", second)):
                print(line(name, r))
            for key in ("wall", "net", "cpu"):
                ratios[f"first/scan {key}"].append(first[key] / scan[key])
                ratios[f"second/first {key} %"].append(100 * second[key] / first[key])
            for key in ("wall", "net", "cpu"):
                for name, r in (("scan", scan), ("first", first), ("second", second)):
                    ratios[f"{name} {key}"].append(r[key])
            sys.stdout.flush()
    for key, values in ratios.items():
        print(f"{key}: {min(values):.2f} to {max(values):.2f}")


if __name__ == "__main__":
    main()
