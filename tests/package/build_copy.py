#!/usr/bin/python3
"""Builds the releases from a copy of the source, as someone given the source would.

    build_copy.py SOURCE DEST [--same-as OTHER_DIST]

Copies the files git tracks in SOURCE, as they are in its work tree, into DEST/vorlix,
runs scripts/package.sh there with the last commit's date, and unpacks the Debian package
into DEST/root. With --same-as, the new dist/ must hold the very bytes OTHER_DIST holds.
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("source")
parser.add_argument("dest")
parser.add_argument("--same-as")
args = parser.parse_args()

tree = os.path.join(args.dest, "vorlix")
shutil.rmtree(args.dest, ignore_errors=True)
os.makedirs(tree)
files = subprocess.run(["git", "-C", args.source, "ls-files", "-z"], check=True, capture_output=True,
                       text=True).stdout.split("\0")
for name in filter(None, files):
    path = os.path.join(args.source, name)
    if os.path.lexists(path):
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        shutil.copy2(path, os.path.join(tree, name), follow_symlinks=False)

env = dict(os.environ)
env["SOURCE_DATE_EPOCH"] = subprocess.run(["git", "-C", args.source, "log", "-1", "--format=%ct"], check=True,
                                          capture_output=True, text=True).stdout.strip()
# A shared machine: four compilers at a time unless told otherwise.
env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
start = time.monotonic()
subprocess.run([os.path.join(tree, "scripts", "package.sh")], env=env, check=True, stdout=subprocess.DEVNULL)
print(f"built {tree}/dist in {time.monotonic() - start:.0f} s")
dist = os.path.join(tree, "dist")
debs = [n for n in os.listdir(dist) if n.endswith(".deb")]
if len(debs) != 1:
    sys.exit(f"dist/ holds {debs}, not one Debian package")
subprocess.run(["dpkg-deb", "-x", os.path.join(dist, debs[0]), os.path.join(args.dest, "root")], check=True)

if args.same_as:
    names = sorted(os.listdir(dist))
    if names != sorted(os.listdir(args.same_as)):
        sys.exit(f"the two builds left different files: {names} and {sorted(os.listdir(args.same_as))}")
    _, differ, errors = filecmp.cmpfiles(dist, args.same_as, names, shallow=False)
    if differ or errors:
        with open(os.path.join(dist, "SHA256SUMS")) as a, open(os.path.join(args.same_as, "SHA256SUMS")) as b:
            sys.exit(f"not the same bytes: {differ + errors}\nthis build:\n{a.read()}first build:\n{b.read()}")
    print("the same bytes in both builds:")
    with open(os.path.join(dist, "SHA256SUMS")) as f:
        print(f.read(), end="")
