#!/usr/bin/env python3
"""Builds the trees the benchmarks run on.

  make_tree.py plain ROOT     100,000 folders holding 400,000 small files (about 500k entries)
  make_tree.py projects ROOT  360 projects with node_modules, target, .venv, dist and plain
                              source folders (about 500k entries)

File contents are a few bytes; what the walks cost is the number of entries.
"""
import os
import sys


def write(path, size):
    with open(path, "wb") as f:
        f.write(b"x" * size)


def plain(root):
    for group in range(100):
        for d in range(1000):
            folder = os.path.join(root, f"g{group:03d}", f"d{d:04d}")
            os.makedirs(folder)
            for i in range(4):
                write(os.path.join(folder, f"f{i}"), 100 + i)


def fill(folder, dirs, files_per_dir, size):
    for d in range(dirs):
        sub = os.path.join(folder, f"p{d:04d}")
        os.makedirs(sub)
        for i in range(files_per_dir):
            write(os.path.join(sub, f"m{i}.js"), size)


def projects(root):
    kinds = ["node", "rust", "python", "plain"]
    for n in range(360):
        kind = kinds[n % 4]
        project = os.path.join(root, f"work{n // 60}", f"proj{n:04d}")
        os.makedirs(os.path.join(project, ".git", "objects"))
        write(os.path.join(project, ".git", "HEAD"), 20)
        src = os.path.join(project, "src")
        fill(src, 20, 5, 2000)
        if kind == "node":
            with open(os.path.join(project, "package.json"), "w") as f:
                f.write('{"name":"proj%d","version":"1.0.%d"}' % (n, n))
            fill(os.path.join(project, "node_modules"), 400, 3, 3000)
            fill(os.path.join(project, "dist"), 10, 10, 20000)
        elif kind == "rust":
            write(os.path.join(project, "Cargo.toml"), 100)
            fill(os.path.join(project, "target"), 400, 3, 3000)
        elif kind == "python":
            write(os.path.join(project, "requirements.txt"), 100)
            fill(os.path.join(project, ".venv"), 400, 3, 3000)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("plain", "projects"):
        sys.exit(__doc__)
    shape, root = sys.argv[1], sys.argv[2]
    os.makedirs(root, exist_ok=True)
    (plain if shape == "plain" else projects)(root)


if __name__ == "__main__":
    main()
