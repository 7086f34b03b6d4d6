#!/usr/bin/env python3
"""The manual page and --help list the same options, and --version prints the project's version.

usage: command_line_docs.py EXECUTABLE MANUAL_PAGE PROJECT_VERSION
"""
import re
import subprocess
import sys

exe, manual, version = sys.argv[1:4]
problems = []

# --help: every line that starts (indented) with an option.
run = subprocess.run([exe, "--help"], capture_output=True, text=True)
if run.returncode != 0:
    problems.append(f"--help exited {run.returncode}")
in_help = set(re.findall(r"^\s+(--?[a-z][a-z0-9-]*)", run.stdout, re.M))

# The manual page: the options named on the tag line after each .TP of the OPTIONS section.
text = open(manual, encoding="utf-8").read()
section = re.search(r"^\.SH OPTIONS\n(.*?)^\.SH ", text, re.M | re.S)
in_manual = set()
if section:
    for tag in re.findall(r"^\.TP\n(.*)$", section.group(1), re.M):
        in_manual.update(o.replace("\\-", "-") for o in re.findall(r"(?:\\-)+[a-z][a-z0-9\\-]*", tag))
else:
    problems.append(f"{manual}: no OPTIONS section")

for option in sorted(in_help - in_manual):
    problems.append(f"{manual}: does not describe {option} (listed by --help)")
for option in sorted(in_manual - in_help):
    problems.append(f"{manual}: describes {option}, which --help does not list")
if "--version" not in in_help:
    problems.append("--help does not mention --version")

run = subprocess.run([exe, "--version"], capture_output=True, text=True)
expected = re.compile(r"snowbound " + re.escape(version) + r"( \(git [0-9a-z.-]+\))?\n")
if run.returncode != 0 or not expected.fullmatch(run.stdout) or run.stderr:
    problems.append(f"--version: exit {run.returncode}, printed {run.stdout!r} {run.stderr!r}; "
                    f"expected 'snowbound {version}' and perhaps the git description")

for p in problems:
    print(p)
print(f"{len(in_help)} options in --help, {len(in_manual)} in the manual page")
sys.exit(1 if problems else 0)
