#!/usr/bin/env python3
"""Times the deletion commands against the same work done by hand, on identical copies.

  delete_figures.py BENCH TREE [ROUNDS]

TREE is a tree from `make_tree.py home`; its first ten node projects (code/team0/proj000,
proj004, ... proj036, each with its node_modules, dist and sources) are copied twice into a
temporary home whose Trash lies on the same volume (HOME, and XDG_DATA_HOME under it, for both
sides), and the copies ours deletes are stored as the home's results first (the commands act
only on what the results hold). Each round, for each mode:

  ours   BENCH ipc move_to_trash|delete_permanently '{"paths":[the ten],"dryRun":false}'
  peer   du -sb the ten, then gio trash the ten | rm -rf the ten

ours and peer swap places every round. Both are timed from the start of the first process to the
end of the last; ours also by the command's own time from the call to the reply (the bench's
replyMedianMs), and its run goes under strace watching only the sleeps (through seccomp, so the
run is not slowed), whose total is the size walk's pauses while the machine's CPU load is high
(30 ms every 64 entries, as the scanners pause); "net" is the wall time less them. Figures are
milliseconds; the last lines give medians and the ratios ours/peer.
"""
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PROJECTS = [f"code/team{n // 25}/proj{n:03d}" for n in range(0, 40, 4)]
COMMANDS = {"trash": "move_to_trash", "permanent": "delete_permanently"}


def copies(tree, dest):
    os.makedirs(dest)
    paths = []
    for rel in PROJECTS:
        target = os.path.join(dest, os.path.basename(rel))
        subprocess.run(["cp", "-a", os.path.join(tree, rel), target], check=True)
        paths.append(target)
    return paths


def sleeps(trace):
    count, total = 0, 0.0
    for line in open(trace):
        m = re.search(r"(?:clock_)?nanosleep\(.*<([\d.]+)>$", line.strip())
        if m:
            count += 1
            total += float(m.group(1))
    return count, total * 1000


def hold_as_results(home, paths):
    """The commands act only on what the results hold: the copies become the stored items."""
    items = [{"id": f"bench-{i}", "category": "DevCache", "name": os.path.basename(p), "path": p,
              "sizeBytes": 1, "verdict": "Remove", "description": "A copy to delete.",
              "isDeletable": True} for i, p in enumerate(paths)]
    summary = {"totalItems": len(items), "totalBytes": len(items),
               "categories": [{"category": "DevCache", "itemCount": len(items),
                               "totalBytes": len(items)}]}
    os.makedirs(os.path.join(home, ".brindle"), exist_ok=True)
    with open(os.path.join(home, ".brindle", "scan-results.json"), "w") as out:
        json.dump({"version": 2, "scannedAt": int(time.time()), "items": items,
                   "summary": summary}, out)


def ours(bench, mode, paths, env, work):
    hold_as_results(env["HOME"], paths)
    trace = os.path.join(work, "trace")
    args = json.dumps({"paths": paths, "dryRun": False})
    # strace (6.1) lets a new thread stop at every system call until its first traced one: the
    # deletion's pool thread would pay two stops a call until its first pause. Every thread makes
    # set_robust_list first, so tracing it too puts each thread under the filter from its start.
    cmd = ["strace", "-f", "--seccomp-bpf", "-T", "-o", trace,
           "-e", "trace=clock_nanosleep,nanosleep,set_robust_list", bench, "ipc", COMMANDS[mode],
           args, "--runs", "1"]
    started = time.perf_counter()
    run = subprocess.run(cmd, env=env, capture_output=True, text=True)
    wall = (time.perf_counter() - started) * 1000
    reply = json.loads(run.stdout)
    if "ok" not in reply or len(reply["ok"]["succeeded"]) != len(paths):
        sys.exit(f"{mode}: {run.stdout.strip()}")
    figures = [json.loads(l) for l in run.stderr.splitlines() if l.startswith('{"runs"')]
    pauses, paused = sleeps(trace)
    return {"wall": wall, "reply": figures[-1]["replyMedianMs"], "pauses": pauses,
            "paused": paused, "net": wall - paused}


def peer(mode, paths, env):
    remove = ["gio", "trash"] if mode == "trash" else ["rm", "-rf"]
    started = time.perf_counter()
    subprocess.run(["du", "-sb"] + paths, env=env, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(remove + paths, env=env, check=True)
    return {"wall": (time.perf_counter() - started) * 1000}


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    bench, tree = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 5
    for rel in PROJECTS:
        if not os.path.isdir(os.path.join(tree, rel, "node_modules")):
            sys.exit(f"{tree}: no {rel}/node_modules (make it with make_tree.py home)")
    figures = {mode: {"ours": [], "reply": [], "net": [], "peer": []} for mode in COMMANDS}
    # The rounds in which the walk never paused, apart: the work itself, side by side.
    calm = {mode: {"ours": [], "peer": []} for mode in COMMANDS}
    with tempfile.TemporaryDirectory(dir=os.path.dirname(tree)) as work:
        home = os.path.join(work, "home")
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"))
        os.makedirs(os.path.join(home, ".local", "share"))
        for n in range(rounds):
            for mode in COMMANDS:
                mine = copies(tree, os.path.join(home, f"ours{n}{mode}"))
                theirs = copies(tree, os.path.join(home, f"peer{n}{mode}"))
                os.sync()
                load = " ".join(open("/proc/loadavg").read().split()[:3])
                if n % 2 == 0:
                    a = ours(bench, mode, mine, env, work)
                    b = peer(mode, theirs, env)
                else:
                    b = peer(mode, theirs, env)
                    a = ours(bench, mode, mine, env, work)
                for p in mine + theirs:
                    if os.path.lexists(p):
                        sys.exit(f"{p} is still there")
                print(f"round {n} {mode:9} load {load}: ours {a['wall']:7.1f} (reply "
                      f"{a['reply']:7.1f}, {a['pauses']:3d} pauses {a['paused']:7.1f}, net "
                      f"{a['net']:7.1f})  peer {b['wall']:7.1f}")
                sys.stdout.flush()
                figures[mode]["ours"].append(a["wall"])
                figures[mode]["reply"].append(a["reply"])
                figures[mode]["net"].append(a["net"])
                figures[mode]["peer"].append(b["wall"])
                if a["pauses"] == 0:
                    calm[mode]["ours"].append(a["wall"])
                    calm[mode]["peer"].append(b["wall"])
                shutil.rmtree(os.path.join(home, ".local", "share", "Trash"), ignore_errors=True)
    for mode, f in figures.items():
        med = {k: statistics.median(v) for k, v in f.items()}
        print(f"{mode}: median ours {med['ours']:.1f} ms (reply {med['reply']:.1f}, net "
              f"{med['net']:.1f}), peer {med['peer']:.1f} ms; ours/peer {med['ours'] / med['peer']:.2f}x,"
              f" net/peer {med['net'] / med['peer']:.2f}x, reply/peer "
              f"{med['reply'] / med['peer']:.2f}x")
        c = calm[mode]
        if c["ours"]:
            ours_ms, peer_ms = statistics.median(c["ours"]), statistics.median(c["peer"])
            print(f"{mode}: {len(c['ours'])} rounds without a pause: median ours {ours_ms:.1f} ms,"
                  f" peer {peer_ms:.1f} ms; ours/peer {ours_ms / peer_ms:.2f}x")
        else:
            print(f"{mode}: every round paused")


if __name__ == "__main__":
    main()
