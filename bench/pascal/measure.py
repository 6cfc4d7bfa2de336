#!/usr/bin/env python3
"""Times each program in the interpreter, in python3 and as an fpc binary.

Usage: measure.py <bench_pascal> <work dir> [runs]
Prints the medians and the RATIO lines."""
import os
import shutil
import statistics
import subprocess
import sys
import time

PROGRAMS = ["loop", "calls", "strings"]
HERE = os.path.dirname(os.path.abspath(__file__))


def timed(cmd):
    start = time.perf_counter()
    out = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout
    return time.perf_counter() - start, out


def median(cmd, runs):
    times = []
    out = None
    for _ in range(runs):
        t, out = timed(cmd)
        times.append(t)
    return statistics.median(times), out


def main():
    interp, work = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    os.makedirs(work, exist_ok=True)
    fpc = shutil.which("fpc")
    for name in PROGRAMS:
        pas = os.path.join(HERE, name + ".pas")
        py = os.path.join(HERE, name + ".py")
        t_int, out_int = median([interp, pas], runs)
        t_py, out_py = median([sys.executable, py], runs)
        if out_int != out_py:
            sys.exit("%s: interpreter and python3 disagree: %r / %r" % (name, out_int, out_py))
        print("%-8s interpreter %.3fs  python3 %.3fs" % (name, t_int, t_py))
        print("RATIO pascal-vs-python-%s %.3f" % (name, t_int / t_py))
        if fpc:
            exe = os.path.join(work, name)
            subprocess.run([fpc, "-O2", "-Mdelphi", "-FaSysUtils", "-FE" + work, "-o" + exe, pas],
                           check=True, stdout=subprocess.DEVNULL)
            t_nat, out_nat = median([exe], runs)
            if out_nat != out_int:
                sys.exit("%s: interpreter and fpc disagree" % name)
            print("%-8s native %.3fs" % (name, t_nat))
            print("RATIO pascal-vs-native-%s %.3f" % (name, t_int / t_nat))
        else:
            print("fpc not found: no native figures for " + name)


main()
