"""The Python example of README.md, run exactly as printed, against check_script."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

from support import SOURCE_DIR, fixture

CHECK_SCRIPT = os.environ.get("ORVEL_CHECK_SCRIPT", os.path.join(SOURCE_DIR, "build", "liborvel", "examples",
                                                                 "check_script"))


def readme_example():
    with open(os.path.join(SOURCE_DIR, "README.md")) as readme:
        text = readme.read()
    section = text[text.index("### Python"):]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def lines(command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=300, check=True)
    return result.stdout.splitlines()


def verdict(line):
    return line.endswith((": Passed", ": Failed", ": Error"))


class ReadmeExampleTest(unittest.TestCase):
    def test_example_prints_what_check_script_prints(self):
        with tempfile.TemporaryDirectory() as folder:
            program = os.path.join(folder, "example.py")
            with open(program, "w") as out:
                out.write(readme_example())
            ours = lines([sys.executable, "-X", "dev", program, fixture("t.csp")])
            theirs = lines([CHECK_SCRIPT, fixture("t.csp")])
            self.assertEqual(ours, [x for x in theirs if verdict(x) or x.startswith("    ")])
            self.assertIn("    Trace counterexample: <a> then a", ours)
            philosophers = os.path.join(SOURCE_DIR, "examples", "dining_philosophers.csp")
            ours = lines([sys.executable, "-X", "dev", program, philosophers])
            theirs = lines([CHECK_SCRIPT, philosophers])
            self.assertEqual([x for x in ours if verdict(x)], [x for x in theirs if verdict(x)])


if __name__ == "__main__":
    unittest.main()
