"""What the binding's tests share: the module, started once per process."""
import os
import subprocess
import sys

import orvel
import _orvel

orvel.library_init()

SOURCE_DIR = os.environ.get("ORVEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), *[".."] * 4))
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def fixture(name):
    return os.path.join(FIXTURES, name)


def run_python(code, timeout=120):
    """Runs code in a fresh interpreter (for what ends the library in a process)."""
    return subprocess.run([sys.executable, "-X", "dev", "-c", code], capture_output=True, text=True,
                          timeout=timeout, check=False)
