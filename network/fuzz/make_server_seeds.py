"""Writes the seed inputs of the server connection fuzz target: conversations of a client, each a byte stream
after one byte of settings, built from the wire format. Run once; the corpus grows by fuzzing.

Usage: make_server_seeds.py FOLDER
"""

import hashlib
import os
import struct
import sys
import zlib

JOB = b"""parameters {
network:
  virtualwidth=16 virtualheight=12 frames=100 rate=160 width=16
  height=12 method=linear format=index aa_enabled=no precision=double
  decimals=0 resumable=no opaque=no
mapping:
  center=-0.5/0 magn=1 transforms=1
transform:
  filename="/client/Job Transforms.zxf"
  entry="Shift_Right" p_offset=1/0
formula:
  maxiter=40
  filename="/client/My Job Formulas.zfm"
  entry="Mandel"
inside:
  transfer=none
outside:
  transfer=linear
  filename="/client/Job Colorings.zcl"
  entry="Banded"
gradient:
  smooth=yes index=0 color=8716288 index=100 color=16121855 index=200
  color=46591 index=300 color=156
opacity:
  smooth=no index=0 opacity=255
}

/client/Job*Transforms.zxf::Shift_Right {
  #pixel = #pixel + @offset
default:
  title = "Shift right"
  complex param offset
    default = (1, 0)
  endparam
}

/client/My*Job*Formulas.zfm::Mandel {
init:
  import "lib.zlb"
  Base scale = new Base
  z = 0
loop:
  z = sqr(z) + #pixel * scale.Value()
bailout:
  |z| <= 4
default:
  title = "Mandel"
}

/client/lib.zlb::class::Base {
public:
  func Base()
  endfunc
  float func Value()
    return 1
  endfunc
default:
  title = "Base"
}

/client/Job*Colorings.zcl::Banded {
init:
  import "lib.zlb"
  Base scale = new Base
final:
  #index = 0.5 * scale.Value()
default:
  title = "Banded"
}
""".replace(b"\n", b"\r\n")


def message(tag, fixed=b"", payload=b""):
    return tag + struct.pack("<i", 8 + len(fixed) + len(payload)) + fixed + payload


def parm(source, text=JOB, area=(0, 0, 16, 12)):
    fixed = struct.pack("<iii4iiiI", 1, 0, 0, *area, source, len(text), zlib.crc32(text))
    return message(b"PARM", fixed, zlib.compress(text) if source == 0 else b"")


CONN = message(b"CONN", b"ZTCLIENT" + struct.pack("<ii", 1, 8))
RQST = message(b"RQST", struct.pack("<i", -1))
RESUMABLE = JOB.replace(b"resumable=no", b"resumable=yes")

SEEDS = [
    b"\x00" + message(b"KEEP") + CONN + parm(1) + parm(0) + message(b"CALC") + message(b"RQST", bytes(4)) + RQST
    + message(b"STOP") + message(b"KEEP"),
    b"\x00" + CONN + parm(0) + message(b"CALC") + parm(1) + message(b"CALC") + RQST + message(b"STOP") + RQST
    + message(b"STOP"),
    b"\x00" + CONN + parm(0, area=(0, 0, 17, 12)) + parm(0, RESUMABLE) + message(b"CALC", b"", zlib.compress(bytes(64)))
    + message(b"STOP"),
    b"\x01" + CONN + message(b"AUTH", bytes(16)) + CONN,
    b"\x00" + message(b"JUNK", bytes(30)) + CONN + message(b"PARM", bytes(20)) + b"KEEP" + struct.pack("<i", -1),
]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for seed in SEEDS:
        with open(os.path.join(folder, hashlib.sha1(seed).hexdigest()), "wb") as f:
            f.write(seed)


if __name__ == "__main__":
    main()
