#!/usr/bin/env python3
"""Moves the functions that ran in callgrind profiles to the front of a symbol ordering file.

Usage: hot_order.py <release-build-dir> <order-file> <callgrind.out>...

The profiles are made with --demangle=no. A library function counts when it ran more than
2e-5 of its profile's instructions; those of the first profile come first, then the ones the next
profile adds, and so on, each group in the order the current build lays them out (its addresses).
Every other name of the file follows in its place; the comment lines at the top stay there."""
import collections
import re
import subprocess
import sys

LIBRARIES = ('libdaduvoriraz', 'libredevadi')


def addresses(build):
    """Each function's address in the build's libraries (the second library after the first)."""
    where = {}
    for index, lib in enumerate(LIBRARIES):
        out = subprocess.run(['nm', f'{build}/{lib}.so'], capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            fields = line.split()
            if len(fields) == 3 and fields[1] in 'tTwW':
                where.setdefault(fields[2], int(fields[0], 16) + (index << 40))
    return where


def costs(path):
    """The instructions each function ran itself, and the object it belongs to."""
    names, objects, owner = {}, {}, {}
    cost = collections.Counter()
    function = None
    current = None
    after_call = False
    pattern = re.compile(r'^(fn|cfn|fl|fi|fe|cfi|cfl|ob|cob)=\((\d+)\)(?: (.*))?$')
    with open(path) as profile:
        for line in profile:
            line = line.rstrip('\n')
            match = pattern.match(line)
            if match:
                kind, index, name = match.groups()
                if kind in ('ob', 'cob'):
                    if name:
                        objects[index] = name
                    if kind == 'ob':
                        current = objects[index]
                elif kind in ('fn', 'cfn'):
                    if name:
                        names[index] = name
                    if kind == 'fn':
                        function = names[index]
                        owner[function] = current
                continue
            if line.startswith('calls='):
                after_call = True  # the next cost line is the call's inclusive cost
                continue
            if line and line[0] in '0123456789+-*':
                if after_call:
                    after_call = False
                    continue
                fields = line.split()
                if len(fields) >= 2 and function:
                    cost[function] += int(fields[1])
    return cost, owner


def main():
    build, order_file = sys.argv[1:3]
    where = addresses(build)
    hot, seen = [], set()
    for path in sys.argv[3:]:
        cost, owner = costs(path)
        total = sum(cost.values())
        group = [f for f, c in cost.items()
                 if c > total * 2e-5 and f in where and f not in seen and owner.get(f)
                 and any(lib in owner[f] for lib in LIBRARIES)]
        group.sort(key=lambda f: where[f])
        hot += group
        seen.update(group)
        print(f'{path}: {len(group)} functions')
    lines = open(order_file).read().splitlines()
    header = [l for l in lines if l.startswith('#')]
    rest = [l for l in lines if not l.startswith('#') and l not in seen]
    with open(order_file, 'w') as out:
        out.write('\n'.join(header + hot + rest) + '\n')


if __name__ == '__main__':
    main()
