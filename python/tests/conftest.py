"""The tests import the module from this source tree and load the library
that VELLOX_LIBRARY names (CTest passes the one it built)."""

import os
import sys

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLES = os.path.join(os.path.dirname(PYTHON_DIR), "samples")
sys.path.insert(0, PYTHON_DIR)


def sample(name):
    with open(os.path.join(SAMPLES, name), "rb") as f:
        return f.read()


def expected_text(name):
    return sample(os.path.join("expected", name + ".txt"))
