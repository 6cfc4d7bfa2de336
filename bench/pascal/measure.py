#!/usr/bin/env python3
"""Times each program in the interpreter, in python3 and as an fpc binary, and
measures the memory a long constant string join takes to compile.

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


def peak_kb(cmd):
    """Runs cmd and gives its peak resident memory in KB."""
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        sys.exit("%s failed" % " ".join(cmd))
    return usage.ru_maxrss


def constant_join(interp, work):
    """Peak memory of compiling one constant of 20,000 string literals joined with +,
    against the size of its source: constant joins must take memory in proportion to
    their result."""
    pas = os.path.join(work, "join.pas")
    with open(pas, "w") as f:
        f.write("program t;\nconst S = " + "'0123456789' + " * 20000 + "'!';\n"
                "begin Writeln(IntToStr(Length(S))); end.\n")
    kb = peak_kb([interp, pas])
    size = os.path.getsize(pas)
    print("join     peak memory %d KB for %d bytes of source" % (kb, size))
    print("RATIO pascal-constant-join-memory-vs-source %.1f" % (kb * 1024.0 / size))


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
    constant_join(interp, work)


main()
