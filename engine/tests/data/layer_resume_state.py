#!/usr/bin/python3
# Reads a layer's resume state with struct, independently of the program: the layer's header, its statistics
# record and the engine's strips, and prints one line of what it found:
#   layer_resume_state.py FILE
import struct
import sys

COMPUTE_FINISHED = 3


def main():
    data = open(sys.argv[1], 'rb').read()
    version, status, reserved = struct.unpack_from('<IBI', data, 0)
    assert reserved == 0
    offset = 9
    statistics_version, total, max_iter, processed = struct.unpack_from('<4i', data, offset)
    assert statistics_version == 1
    offset += 4 * 8 + 1024
    engine_version, strip_size, count = struct.unpack_from('<3i', data, offset)
    assert engine_version == 0 and strip_size % 16 == 0
    offset += 12
    unfinished = 0
    for _ in range(count):
        strip_version, left, top, right, bottom, strip_status, last_pass, x, y = \
            struct.unpack_from('<i4iBi2i', data, offset)
        assert strip_version == 0 and left <= right and top <= bottom
        unfinished += strip_status != COMPUTE_FINISHED
        offset += 33
    print('version %d status %d total %d processed %d strips %d unfinished %d rest %d'
          % (version, status, total, processed, count, unfinished, len(data) - offset))


main()
