#!/usr/bin/env python3
"""Measures the `brindle` application on a developer's home, as a desktop starts it.

  app_figures.py BUILD HOME [IDLE_SECONDS]

BUILD is a release build (`scripts/run` leaves one in build/release); HOME a tree from
`make_tree.py home`. Run it on a display with a session bus of its own:

  xvfb-run -a -s "-screen 0 1280x1024x24 +extension Composite" dbus-run-session -- \\
      bench/app_figures.py build/release HOME

First the home's results are stored (`brindle-bench drain HOME`), unless they are there. Then,
with a status-item host of the tests' own (`brindle_gtk_tests --status-host`) owning the
StatusNotifier watcher, `brindle` is started with HOME and its XDG folders in a fresh folder and
the script prints, as JSON:

  registration_s   from the exec to the host's receipt of the item's registration (the tooltip
                   read right after it must be the free-space text), at the second launch;
                   registration_first_s is the first, in a bus session where the desktop
                   portal that GTK asks for at start is not running yet
  rss_start_mb     the main process's resident memory 5 s after the registration; most of it is
                   the shared libraries' pages (WebKitGTK, GTK, ICU), which pss_*_mb (the
                   proportional share) and anon_*_mb (the process's own anonymous memory, from
                   /proc/PID/smaps_rollup) leave out or share out
  drain_s, rss_drain_mb
                   after a file in an application's cache folder changes (in Library/Caches, a
                   root the watch always has; project folders are watched only when a search path
                   names them) and "Open Brindle" is chosen: the committed drain's length (from
                   the click to its completion in the activity log) and the main process's
                   resident memory once it has ended
  idle_cpu_pct     the main process's CPU time over IDLE_SECONDS (60 by default) with the window
                   hidden, once the watch has settled, as a percentage of one core (/proc/PID/stat)
  rss_web_mb, rss_network_mb (and their pss_, anon_)
                   WebKit's web process and network process beside it, at the same moment

Goals: registration <= 0.5 s, idle CPU <= 0.2 % of one core, main process <= 120 MB after the
drain.
"""
import json
import os
import select
import subprocess
import sys
import tempfile
import time

PAGE = os.sysconf("SC_PAGE_SIZE")
TICKS = os.sysconf("SC_CLK_TCK")


def rss_mb(pid):
    with open(f"/proc/{pid}/statm") as f:
        return int(f.read().split()[1]) * PAGE / 1e6


def smaps_mb(pid, field):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith(field + ":"):
                return round(int(line.split()[1]) / 1000, 1)
    return None


def memory(figures, pid, name):
    figures[f"rss_{name}_mb"] = round(rss_mb(pid), 1)
    figures[f"pss_{name}_mb"] = smaps_mb(pid, "Pss")
    figures[f"anon_{name}_mb"] = smaps_mb(pid, "Anonymous")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def children(pid):
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        if int(text.rsplit(")", 1)[1].split()[1]) == pid:
            found[int(entry)] = name
    return found


class Host:
    """The tests' status-item host, driven over its standard input and output."""

    def __init__(self, program):
        self.proc = subprocess.Popen([program, "--status-host"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = []
        self.expect("ready", 30)

    def read_line(self, timeout):
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            return None
        return self.proc.stdout.readline().rstrip("\n")

    def expect(self, prefix, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.read_line(deadline - time.monotonic())
            if line is None:
                break
            if line.startswith(prefix):
                return line
        sys.exit(f"the status host said no {prefix!r} within {timeout} s")

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        self.expect("done", 60)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def drain_ends(activity):
    if not os.path.exists(activity):
        return 0
    count = 0
    with open(activity) as f:
        for line in f:
            try:
                entry = json.loads(line)
            except ValueError:
                continue
            if entry.get("event") == "scan_completed" and entry.get("scanType") == "drain":
                count += 1
    return count


def window_visible():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Brindle$"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return found.stdout.strip() != ""


def wait_for(check, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.05)
    sys.exit(f"no {what} within {timeout} s")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    build, home = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    idle_seconds = int(sys.argv[3]) if len(sys.argv) == 4 else 60
    app = os.path.join(build, "src", "brindle")
    bench = os.path.join(build, "bench", "brindle-bench")
    host_program = os.path.join(build, "tests", "brindle_gtk_tests")
    data = os.path.join(home, ".brindle")
    if not os.path.exists(os.path.join(data, "scan-results.json")):
        subprocess.run([bench, "drain", home], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    xdg = tempfile.mkdtemp(prefix="brindle-figures-")
    env = dict(os.environ, HOME=home, GDK_BACKEND="x11", NO_AT_BRIDGE="1")
    for name in ("DATA", "CONFIG", "CACHE", "STATE"):
        env[f"XDG_{name}_HOME"] = os.path.join(xdg, name.lower())
        os.makedirs(env[f"XDG_{name}_HOME"])

    host = Host(host_program)
    proc = None
    figures = {}

    def launch():
        started = time.monotonic_ns()
        launched = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        registered = host.expect("registered ", 60).split(" ", 3)
        figures["tooltip"] = registered[3] if len(registered) > 3 else ""
        return launched, round((int(registered[1]) - started) / 1e9, 3)

    # The application and the host end however the run ends, so that none is left behind.
    try:
        # The first launch in a fresh bus session also waits for the desktop portal to start,
        # which a desktop's session already runs: it is given apart, and the figure is the next.
        proc, figures["registration_first_s"] = launch()
        proc.terminate()
        proc.wait(timeout=30)
        proc, figures["registration_s"] = launch()
        time.sleep(5)
        memory(figures, proc.pid, "start")

        # A change in an application's cache, queued by the watch (it flushes at most every
        # 2.5 s), then the window opened: a committed drain over the change. With the default
        # search path (the home itself) the watch has only its fixed roots, so a change in a
        # project would queue nothing and open no drain.
        activity = os.path.join(data, "activity.jsonl")
        before = drain_ends(activity)
        caches = os.path.join(home, "Library", "Caches")
        cache = os.path.join(caches, sorted(os.listdir(caches))[0])
        with open(os.path.join(cache, "figures-touch"), "w") as f:
            f.write(str(time.time()))
        time.sleep(4)
        clicked = time.monotonic()
        host.send("menu Open Brindle")
        wait_for(lambda: drain_ends(activity) > before, 600, "committed drain")
        figures["drain_s"] = round(time.monotonic() - clicked, 2)
        memory(figures, proc.pid, "drain")

        # Hidden again (unless the focus left it and it hid itself), and the watch given time to
        # take in what the drain wrote.
        if window_visible():
            host.send("activate")
        time.sleep(10)
        first = cpu_seconds(proc.pid)
        time.sleep(idle_seconds)
        figures["idle_cpu_pct"] = round((cpu_seconds(proc.pid) - first) / idle_seconds * 100, 3)
        figures["window_visible_while_idle"] = window_visible()
        memory(figures, proc.pid, "idle")
        for pid, name in children(proc.pid).items():
            if name.startswith("WebKitWebProces"):
                memory(figures, pid, "web")
            elif name.startswith("WebKitNetworkPr"):
                memory(figures, pid, "network")
    finally:
        if proc is not None:
            proc.terminate()
            proc.wait(timeout=30)
        host.close()
    figures["goals"] = {"registration_s": 0.5, "idle_cpu_pct": 0.2, "rss_drain_mb": 120}
    print(json.dumps(figures))


if __name__ == "__main__":
    main()
