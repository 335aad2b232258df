#!/usr/bin/env python3
"""Compares a screen drawn under wine with the same screen drawn on Linux: each patch of ink in one
(a word, a line of text, a button's outline) must be met by ink in the same place in the other, of
at least a part of its amount. A text drawn as nothing, or a screen laid out otherwise, fails.

Usage: compare_screens.py WINDOWS.png LINUX.png"""
import subprocess
import sys

CELL = 4            # pixels a side of the cells that ink is looked for in
SPREAD = 2          # cells to each side that join letters into words and lines
MARGIN = 6          # pixels a patch may lie off its place in the other picture
LEAST_SHARE = 0.3   # of a patch's ink, what the other picture must have there


def read(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields = data.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    pixels = fields[4][-width * height * 3:]
    ink = [[sum(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) < 3 * 150 for x in range(width)]
           for y in range(height)]
    return width, height, ink


def ink_in(ink, left, top, right, bottom):
    return sum(ink[y][x] for y in range(max(top, 0), min(bottom, len(ink)))
               for x in range(max(left, 0), min(right, len(ink[0]))))


def patches(width, height, ink):
    """The bounding boxes of the picture's patches of ink, in pixels."""
    columns, rows = (width + CELL - 1) // CELL, (height + CELL - 1) // CELL
    inked = {(cx, cy) for cy in range(rows) for cx in range(columns)
             if ink_in(ink, cx * CELL, cy * CELL, (cx + 1) * CELL, (cy + 1) * CELL) > 0}
    seen, boxes = set(), []
    for start in sorted(inked):
        if start in seen:
            continue
        seen.add(start)
        todo, members = [start], []
        while todo:
            cx, cy = todo.pop()
            members.append((cx, cy))
            for dx in range(-SPREAD, SPREAD + 1):
                for dy in (-1, 0, 1):
                    near = (cx + dx, cy + dy)
                    if near in inked and near not in seen:
                        seen.add(near)
                        todo.append(near)
        xs, ys = [m[0] for m in members], [m[1] for m in members]
        boxes.append((min(xs) * CELL, min(ys) * CELL, (max(xs) + 1) * CELL, (max(ys) + 1) * CELL))
    return boxes


def unmatched(one, other, name, other_name):
    """The patches of `one` that `other` has not at their place, each told."""
    failures = 0
    for left, top, right, bottom in patches(*one):
        own = ink_in(one[2], left, top, right, bottom)
        theirs = ink_in(other[2], left - MARGIN, top - MARGIN, right + MARGIN, bottom + MARGIN)
        if theirs < LEAST_SHARE * own:
            print(f"ink of the {name} picture at {left},{top}-{right},{bottom} ({own} pixels) "
                  f"is missing in the {other_name} one ({theirs} pixels)")
            failures += 1
    return failures


def main():
    windows, linux = read(sys.argv[1]), read(sys.argv[2])
    if windows[:2] != linux[:2]:
        print(f"the pictures differ in size: {windows[:2]} and {linux[:2]}")
        return 1
    if not patches(*linux):
        print("the Linux picture has no ink at all")
        return 1
    failures = unmatched(linux, windows, "Linux", "Windows") + unmatched(windows, linux, "Windows", "Linux")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
