#!/usr/bin/python3
# Reads resume records with struct, independently of the program, and prints their fields one per line:
#   resume_records.py layer|strip|compute FILE
import struct
import sys


def main():
    kind, path = sys.argv[1], sys.argv[2]
    data = open(path, 'rb').read()
    if kind == 'layer':
        (version,) = struct.unpack_from('<i', data, 0)
        if version == 1:
            names = ['Total', 'MaxIter', 'Processed', 'Calculated', 'Inside', 'MinIterFound', 'MaxIterFound']
        else:
            names = ['Total', 'MaxIter', 'Processed', 'Calculated', 'Inside']
        values = struct.unpack_from('<%di' % len(names), data, 4)
        histogram = struct.unpack_from('<256i', data, 4 + 4 * len(names))
        assert len(data) == 4 + 4 * len(names) + 1024
    elif kind == 'strip':
        (version,) = struct.unpack_from('<i', data, 0)
        names = ['Processed', 'Calculated', 'Inside', 'MinIterFound', 'MaxIterFound']
        values = struct.unpack_from('<5i', data, 4)
        histogram = struct.unpack_from('<256i', data, 24)
        assert len(data) == 24 + 1024
    else:
        assert len(data) == 33
        fields = struct.unpack('<i4iBi2i', data)
        version = fields[0]
        names = ['Left', 'Top', 'Right', 'Bottom', 'Status', 'LastPass', 'X', 'Y']
        values = fields[1:]
        histogram = ()
    print('version %d' % version)
    for name, value in zip(names, values):
        print('%s %d' % (name, value))
    for i, count in enumerate(histogram):
        if count:
            print('bin %d %d' % (i, count))


main()
