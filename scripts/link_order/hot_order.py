#!/usr/bin/env python3
"""Moves the functions that ran in callgrind profiles to the front of a symbol ordering file.

Usage: hot_order.py <release-build-dir> <order-file> <idle.out>... -- <callgrind.out>...

The profiles are made with --demangle=no. A library function is hot when it ran more than 2e-5
of a profile's instructions (those after `--`); those of the first profile come first, then the
ones the next profile adds, and so on, each group in the order the current build lays them out
(its addresses). The idle profiles (before `--`: an idle participant, whole runs) say which
functions a process runs that only starts and idles: the hot ones among them come first, then the
rest of them in the file's order, then the other hot ones, then every other name in its place.
So an idle process finds what it runs packed at the head (none of the other hot ones sits among
it), and each of the two hot blocks is dense. The comment lines at the top stay."""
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


def ran(path):
    """The library functions that ran at all in a profile."""
    cost, owner = costs(path)
    return {f for f, c in cost.items() if c > 0 and owner.get(f) and any(lib in owner[f] for lib in LIBRARIES)}


def main():
    build, order_file = sys.argv[1:3]
    split = sys.argv.index('--')
    idle = set().union(*(ran(path) for path in sys.argv[3:split]))
    where = addresses(build)
    hot, seen = [], set()
    for path in sys.argv[split + 1:]:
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
    names = [l for l in lines if not l.startswith('#') and l not in seen]
    hot_idle = [f for f in hot if f in idle]
    hot_busy = [f for f in hot if f not in idle]
    idle_rest = [l for l in names if l in idle]
    rest = [l for l in names if l not in idle]
    print(f'idle: {len(idle)} functions, {len(hot_idle)} of them hot; hot otherwise: {len(hot_busy)}')
    with open(order_file, 'w') as out:
        out.write('\n'.join(header + hot_idle + idle_rest + hot_busy + rest) + '\n')


if __name__ == '__main__':
    main()
