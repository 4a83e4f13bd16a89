#!/usr/bin/env python3
"""Builds the trees the benchmarks run on.

  make_tree.py plain ROOT     100,000 folders holding 400,000 small files (about 500k entries)
  make_tree.py projects ROOT  360 projects with node_modules, target, .venv, dist and plain
                              source folders (about 500k entries)
  make_tree.py home ROOT      a developer's home (about 500k entries): projects with their
                              build folders, Library/Caches and Application Support, a cloud
                              folder, dot-directories, Downloads with old installer images and a
                              dozen large sparse files spread around

File contents are a few bytes (the large files are sparse); what the walks cost is the number
of entries.
"""
import os
import sys
import time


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


def sparse(path, size, days_old=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.truncate(size)
    if days_old is not None:
        t = time.time() - days_old * 86400
        os.utime(path, (t, t))


def home(root):
    mib = 1024 * 1024
    # Projects with their dependency and build folders (about 300k entries).
    kinds = ["node", "rust", "python", "plain"]
    for n in range(200):
        kind = kinds[n % 4]
        project = os.path.join(root, "code", f"team{n // 25}", f"proj{n:03d}")
        os.makedirs(os.path.join(project, ".git", "objects"))
        write(os.path.join(project, ".git", "HEAD"), 20)
        fill(os.path.join(project, "src"), 30, 6, 1500)
        if kind == "node":
            with open(os.path.join(project, "package.json"), "w") as f:
                f.write('{"name":"proj%d","version":"2.0.%d"}' % (n, n))
            fill(os.path.join(project, "node_modules"), 400, 3, 2500)
            fill(os.path.join(project, "dist"), 10, 8, 20000)
        elif kind == "rust":
            write(os.path.join(project, "Cargo.toml"), 100)
            fill(os.path.join(project, "target"), 400, 3, 2500)
        elif kind == "python":
            write(os.path.join(project, "requirements.txt"), 100)
            fill(os.path.join(project, ".venv"), 400, 3, 2500)
        else:
            fill(os.path.join(project, "docs"), 40, 6, 3000)
    # The Library: application caches and data, and a cloud folder (about 120k entries).
    library = os.path.join(root, "Library")
    for a in range(60):
        fill(os.path.join(library, "Caches", f"com.vendor.app{a:02d}"), 150, 10, 800)
    for a in range(40):
        fill(os.path.join(library, "Application Support", f"App{a:02d}"), 60, 6, 1200)
    fill(os.path.join(library, "Mobile Documents", "com~apple~CloudDocs"), 100, 8, 4000)
    fill(os.path.join(library, "Logs"), 50, 10, 500)
    # Dot-directories of tools (about 25k entries).
    for name, dirs, files in ((".npm/_cacache", 600, 10), (".cargo/registry", 300, 15),
                              (".cache/pip", 300, 10), (".vscode/extensions", 200, 10)):
        fill(os.path.join(root, name), dirs, files, 1000)
    # Documents, pictures and other files of the user's own (about 45k entries).
    for name in ("Documents", "Pictures", "Music"):
        fill(os.path.join(root, name), 1500, 9, 5000)
    # Downloads: old installer images and archives, young ones, and plain downloads.
    downloads = os.path.join(root, "Downloads")
    for name, size, days in (("Xcode_15.dmg", 3000 * mib, 400), ("Docker.dmg", 600 * mib, 200),
                             ("tool-setup.pkg", 150 * mib, 120), ("ubuntu.iso", 2500 * mib, 300),
                             ("backup.zip", 800 * mib, 95), ("new-release.dmg", 900 * mib, 10),
                             ("small-old.zip", 50 * mib, 365)):
        sparse(os.path.join(downloads, name), size, days)
    fill(os.path.join(downloads, "unpacked"), 100, 10, 4000)
    # A dozen large sparse files spread around the home.
    for rel, size in (("Movies/holiday.mov", 4000 * mib), ("Movies/raw/take1.mov", 2600 * mib),
                      ("Documents/vm/disk.img", 20000 * mib), ("Documents/archive.tar", 700 * mib),
                      ("code/team0/proj003/data/model.bin", 1200 * mib),
                      ("code/team2/proj051/fixtures/dump.sql", 900 * mib),
                      ("Library/Containers/com.docker/Data/Docker.raw", 64000 * mib),
                      ("Library/Caches/com.vendor.app07/blob.cache", 1500 * mib),
                      ("Pictures/p0007/shoot.raw", 550 * mib), ("Music/library.bak", 800 * mib),
                      ("Downloads/unpacked/p0003/dataset.csv", 1100 * mib),
                      ("VirtualBox VMs/dev/dev.vdi", 30000 * mib)):
        sparse(os.path.join(root, rel), size)


def main():
    shapes = {"plain": plain, "projects": projects, "home": home}
    if len(sys.argv) != 3 or sys.argv[1] not in shapes:
        sys.exit(__doc__)
    shape, root = sys.argv[1], sys.argv[2]
    os.makedirs(root, exist_ok=True)
    shapes[shape](root)


if __name__ == "__main__":
    main()
