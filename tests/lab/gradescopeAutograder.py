#!/usr/bin/env python3
"""The Gradescope example of examples/grading/gradescope/, run as the platform
runs it: in a temporary tree laid out as /autograder (source/ holding the
uploaded folder, submission/ the student's files, results/), with plavec-lab
on PATH as setup.sh leaves it. Each results.json must satisfy the JSON Schema
written from the published format, and say what the submission earned.

Usage: gradescopeAutograder.py PLAVEC-LAB SOURCE-DIR
Without python3-jsonschema it is skipped (status 77), except under CI, where
it fails.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def main():
    lab, src = sys.argv[1], sys.argv[2]
    try:
        import jsonschema
    except ImportError:
        print("python3-jsonschema is missing (scripts/install-deps installs it)")
        return 1 if os.environ.get("CI") == "true" else SKIP

    example = os.path.join(src, "examples", "grading", "gradescope")
    with open(os.path.join(example, "results.schema.json")) as f:
        schema = json.load(f)
    validator = jsonschema.Draft7Validator(schema)
    with open(os.path.join(src, "examples", "mnozenje.txt")) as f:
        right = f.read()

    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)

    with tempfile.TemporaryDirectory() as work:
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(lab), os.path.join(bin_dir, "plavec-lab"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])

        def grade(name, files, more_cases=""):
            root = os.path.join(work, name)
            shutil.copytree(example, os.path.join(root, "source"))
            with open(os.path.join(root, "source", "naloga.cases"), "a") as f:
                f.write(more_cases)
            os.makedirs(os.path.join(root, "submission"))
            os.makedirs(os.path.join(root, "results"))
            for path, text in files.items():
                full = os.path.join(root, "submission", path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as f:
                    f.write(text)
            setup = subprocess.run(["bash", os.path.join(root, "source", "setup.sh")],
                                   env=env, capture_output=True, text=True)
            check(setup.returncode == 0, name + ": setup.sh: " + setup.stderr)
            ran = subprocess.run([os.path.join(root, "source", "run_autograder")],
                                 env=dict(env, AUTOGRADER_ROOT=root), capture_output=True,
                                 text=True, timeout=60)
            with open(os.path.join(root, "results", "results.json")) as f:
                results = json.load(f)
            for error in validator.iter_errors(results):
                failures.append(name + ": " + error.message)
            return ran, results

        # The right program, in a subfolder as students upload them: full marks.
        ran, r = grade("right", {"resitev/mnozenje.txt": right})
        check(ran.returncode == 0, "right: status %d %s" % (ran.returncode, ran.stderr))
        check(r["score"] == 9, "right: score %r" % r["score"])
        check(len(r["tests"]) == 7, "right: %d tests" % len(r["tests"]))
        check(all(t["status"] == "passed" and t["score"] == t["max_score"] for t in r["tests"]),
              "right: a test not passed")
        check([t["visibility"] for t in r["tests"]] ==
              ["visible"] * 3 + ["after_published"] * 3 + ["visible"], "right: visibilities")
        # The last test is check's: informational, worth nothing.
        check(r["tests"][-1]["max_score"] == 0 and "check" in r["tests"][-1]["name"],
              "right: %r" % r["tests"][-1])
        check(r.get("leaderboard") == [{"name": "koraki", "value": 2194659, "order": "asc"},
                                       {"name": "ukazi", "value": 7, "order": "asc"}],
              "right: leaderboard %r" % r.get("leaderboard"))

        # Bonuses in the cases file: the right program with a line that no
        # path reaches gets the steps' and the size's, not check's, and the
        # test of check's findings names the line.
        bonus = ("bonus steps<=3000000 points=1\nbonus steps<=2000000 points=3\n"
                 "bonus size<=10 points=2\nbonus check points=1\n")
        ran, r = grade("bonus", {"m.txt": right + "sbn r6, -1, 0, kraj\nsbn r7, 0, 0\nkraj: sbn r4, 0, 0\n"},
                     bonus)
        check(ran.returncode == 0, "bonus: status %d %s" % (ran.returncode, ran.stderr))
        extra = {t["name"]: t for t in r["tests"][6:]}
        check(sorted(extra) == ["nagrada za korake", "nagrada za velikost",
                                "pregled programa (plavec-lab check)"], "bonus: %r" % sorted(extra))
        steps = extra.get("nagrada za korake", {})
        check(steps.get("score") == 1 and steps.get("max_score") == 3, "bonus: steps %r" % steps)
        size = extra.get("nagrada za velikost", {})
        check(size.get("score") == 2 and size.get("max_score") == 2, "bonus: size %r" % size)
        found = extra.get("pregled programa (plavec-lab check)", {})
        check(found.get("score") == 0 and found.get("max_score") == 1 and
              found.get("status") == "failed" and "vrstica 9" in found.get("output", ""),
              "bonus: check %r" % found)
        check(r["score"] == 9 + 1 + 2, "bonus: score %r" % r["score"])
        check(r["score"] == sum(t["score"] for t in r["tests"]), "bonus: score is not the sum")

        # A program that always leaves r3 = 0: the cases with 0 pass, the
        # others fail without showing what a hidden case expects.
        ran, r = grade("zero", {"zero.txt": "sbn r3, 0, 0\n"})
        check(ran.returncode == 0, "zero: status %d" % ran.returncode)
        check(r["score"] == 4, "zero: score %r" % r["score"])
        check(r["score"] == sum(t["score"] for t in r["tests"]), "zero: score is not the sum")
        hidden = [t for t in r["tests"] if t["visibility"] == "after_published"]
        check(all("pricakovano" not in t["output"] for t in hidden), "zero: a hidden value shows")
        check("-333000" not in json.dumps(r), "zero: the hidden expected value shows")
        check(r["tests"][0]["output"] == "r3 je 0, pricakovano 42", r["tests"][0]["output"])
        check("leaderboard" not in r, "zero: ranked though wrong")

        # Two programs are no one submission: a results.json that says so, and
        # the status shows the teacher.
        ran, r = grade("two", {"a.txt": right, "b.txt": right})
        check(ran.returncode == 2, "two: status %d" % ran.returncode)
        check(r["score"] == 0 and r["tests"] == [], "two: %r" % r)
        check("en program" in r["output"], "two: " + r["output"])

        # A program with a source error gets zero, and the student sees why.
        ran, r = grade("broken", {"x.txt": "sbn r3, 0\n"})
        check(ran.returncode == 0, "broken: status %d" % ran.returncode)
        check(r["score"] == 0, "broken: score")
        check("manjka tretji operand" in r["output"], "broken: " + r["output"])

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
