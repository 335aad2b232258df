#!/usr/bin/python3
"""Runs Orca with its debug file written line by line, so that a test can wait for what it
speaks: Orca's own file is block-buffered and keeps its last lines until thousands more follow.

Usage: run_orca.py DEBUG_FILE
"""
import builtins
import runpy
import sys

_open = builtins.open


def line_buffered_open(file, mode="r", *args, **kwargs):
    if "b" not in mode and not args and "buffering" not in kwargs:
        kwargs["buffering"] = 1
    return _open(file, mode, *args, **kwargs)


builtins.open = line_buffered_open
sys.argv = ["/usr/bin/orca", "--debug-file=" + sys.argv[1]]
runpy.run_path("/usr/bin/orca", run_name="__main__")
