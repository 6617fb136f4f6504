"""Installations made by `cmake --install` from the build, used as users use them.

Each test case installs into a fresh temporary folder and runs programs there with no
LD_LIBRARY_PATH (nor PYTHONPATH or CLASSPATH from the caller). Every program run reads its own
/proc/self/maps at its end ("mapped: PATH" lines on standard error), and every library of the
project it loaded must come from the installation, none from the build tree.

The environment names the build: CORVANE_BUILD_DIR, CMAKE_COMMAND, and for each binding that was
built ORVEL_PYTHON_MODULE_DIR (the module's folder in the build tree) or ORVEL_JAVA_DIR (the Java
library's folder there), ORVEL_JAR (the jar there), JAVA and JAVAC.
"""

import fcntl
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
BUILD_DIR = os.path.realpath(os.environ.get("CORVANE_BUILD_DIR", os.path.join(SOURCE_DIR, "build")))
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
PYTHON_MODULE_DIR = os.environ.get("ORVEL_PYTHON_MODULE_DIR")
JAVA_DIR = os.environ.get("ORVEL_JAVA_DIR")
JAR = os.environ.get("ORVEL_JAR")
JAVA = os.environ.get("JAVA", "java")
JAVAC = os.environ.get("JAVAC", "javac")
FIXTURE = os.path.join(SOURCE_DIR, "liborvel", "bindings", "python", "tests", "fixtures", "t.csp")

LIBRARIES = ["liborvel.so", "libcorvane.so", "libcompiler_core.so", "libcompiler_ops.so", "libcompiler_cspm.so",
             "libcompiler_cspm_native.so", "libscriptfront.so"]
MODULE = "_orvel" + sysconfig.get_config_var("EXT_SUFFIX")
SITE_PACKAGES = "lib/python%d.%d/site-packages" % sys.version_info[:2]
PYTHON_FILES = [SITE_PACKAGES + "/" + MODULE, SITE_PACKAGES + "/orvel.py"]
JAVA_FILES = ["lib/liborvel_java.so", "share/java/orvel.jar"]
PROJECT_LIBRARY = re.compile(r"^(lib(orvel|orvel_java|corvane|corvane_mpi_cluster|compiler_core|compiler_ops|"
                             r"compiler_cspm|compiler_cspm_native|scriptfront)\.so|_orvel\..*so)$")

# Run before a program's own code: at the end of the run, the files it has mapped.
PYTHON_MAPS_REPORT = """import atexit, sys
def report():
    with open("/proc/self/maps") as maps:
        paths = sorted({line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6})
    sys.stderr.write("".join("mapped: %s\\n" % path for path in paths))
atexit.register(report)
"""
PYTHON_RUN_PROGRAM = PYTHON_MAPS_REPORT + """import runpy
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")
"""
VERSION_PROGRAM = "import orvel; orvel.library_init(); print(orvel.version()); orvel.library_exit()"
JAVA_MAPS_REPORT = """import java.nio.file.*;
import java.util.*;

public class MapsReport {
  public static void main(String[] arguments) throws Exception {
    Runtime.getRuntime().addShutdownHook(new Thread(() -> {
      try {
        TreeSet<String> paths = new TreeSet<>();
        for (String line : Files.readAllLines(Path.of("/proc/self/maps"))) {
          String[] fields = line.trim().split("\\\\s+", 6);
          if (fields.length == 6)
            paths.add(fields[5]);
        }
        for (String path : paths)
          System.err.println("mapped: " + path);
      } catch (Exception error) {
        System.err.println("mapped: unreadable: " + error);
      }
    }));
    CheckScript.main(arguments);
  }
}
"""


def clean_environment(**extra):
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("LD_LIBRARY_PATH", "LD_PRELOAD", "PYTHONPATH", "PYTHONHOME", "CLASSPATH",
                                   "JAVA_TOOL_OPTIONS", "VIRTUAL_ENV")}
    environment.update(extra)
    return environment


def run(command, cwd, **extra):
    return subprocess.run(command, cwd=cwd, env=clean_environment(**extra), capture_output=True, text=True,
                          timeout=240)


def install(prefix, component=None):
    """Installs the build into prefix; returns the installed files of the manifest, relative to it."""
    command = [CMAKE, "--install", BUILD_DIR, "--prefix", prefix]
    if component:
        command += ["--component", component]
    manifest = os.path.join(BUILD_DIR, "install_manifest_%s.txt" % component if component else "install_manifest.txt")
    # Every install writes its manifest into the build folder: one at a time.
    with open(os.path.join(BUILD_DIR, "install_tests.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        subprocess.run(command, check=True, capture_output=True, timeout=240)
        with open(manifest) as listing:
            files = listing.read().split()
    return [os.path.relpath(path, prefix) for path in files]


def readme_block(heading, language):
    with open(os.path.join(SOURCE_DIR, "README.md")) as readme:
        text = readme.read()
    section = text[text.index(heading + "\n"):]
    return re.search(r"```%s\n(.*?)```" % language, section, re.S).group(1)


def split_maps(stderr):
    """The lines of a run's standard error and the files it had mapped."""
    lines = stderr.splitlines()
    mapped = [line[len("mapped: "):] for line in lines if line.startswith("mapped: ")]
    return [line for line in lines if not line.startswith("mapped: ")], mapped


class InstallTestCase(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="corvane-install-")
        self.addCleanup(folder.cleanup)
        self.folder = os.path.realpath(folder.name)

    def assertLoadedFrom(self, prefix, mapped, expected):
        """Every project library among the mapped files lies under prefix; expected are among them."""
        ours = [path for path in mapped if PROJECT_LIBRARY.match(os.path.basename(path.replace(" (deleted)", "")))]
        self.assertFalse([path for path in mapped if path.startswith(BUILD_DIR + "/")], "mapped from the build tree")
        self.assertFalse([path for path in ours if not path.startswith(os.path.realpath(prefix) + "/")],
                         "project libraries mapped from outside " + prefix)
        self.assertLessEqual(set(expected), {os.path.basename(path) for path in ours})

    def work_folder(self, name, *files):
        """A new folder holding only the given files (copies), for a program's run."""
        folder = os.path.join(self.folder, name)
        os.makedirs(folder)
        for path in files:
            shutil.copy(path, folder)
        return folder


_build_tree_runs = {}


def build_tree_run(what):
    """What the README's examples print in the build tree (what="example"), and the version line of
    the module there (what="version"): every installation must print the same. The Java example
    prints the Python example's lines; with no Python module, its own run in the build tree stands
    for them."""
    if what not in _build_tree_runs:
        with tempfile.TemporaryDirectory() as folder:
            shutil.copy(FIXTURE, folder)
            if what == "version":
                command = [sys.executable, "-X", "dev", "-c", VERSION_PROGRAM]
                environment = {"PYTHONPATH": PYTHON_MODULE_DIR}
            elif PYTHON_MODULE_DIR:
                with open(os.path.join(folder, "example.py"), "w") as out:
                    out.write(readme_block("### Python", "python"))
                command = [sys.executable, "example.py", "t.csp"]
                environment = {"PYTHONPATH": PYTHON_MODULE_DIR}
            else:
                jar = JAR
                with open(os.path.join(folder, "CheckScript.java"), "w") as out:
                    out.write(readme_block("### Java", "java"))
                subprocess.run([JAVAC, "-cp", jar, "CheckScript.java"], cwd=folder, check=True, timeout=240)
                command = [JAVA, "-cp", jar + ":.", "-Djava.library.path=" + JAVA_DIR, "CheckScript", "t.csp"]
                environment = {}
            result = run(command, folder, **environment)
        if result.returncode != 0:
            raise AssertionError("%s fails in the build tree: %s" % (what, result.stderr))
        _build_tree_runs[what] = result.stdout
    return _build_tree_runs[what]


class PythonRuns:
    """Runs of the README's Python example and of the version line against an installation."""

    def run_python_example(self, prefix, python=sys.executable, **environment):
        folder = self.work_folder("python-%d" % len(os.listdir(self.folder)), FIXTURE)
        with open(os.path.join(folder, "example.py"), "w") as out:
            out.write(readme_block("### Python", "python"))
        result = run([python, "-c", PYTHON_RUN_PROGRAM, "example.py", "t.csp"], folder, **environment)
        stderr, mapped = split_maps(result.stderr)
        self.assertEqual(result.returncode, 0, "\n".join(stderr))
        self.assertLoadedFrom(prefix, mapped, LIBRARIES + [MODULE])
        return result.stdout

    def assertPythonExampleRuns(self, prefix, python=sys.executable, **environment):
        expected = build_tree_run("example")
        self.assertIn("    Trace counterexample: <a> then a\n", expected)
        self.assertEqual(self.run_python_example(prefix, python, **environment), expected)

    def python_version_line(self, prefix):
        folder = self.work_folder("version-%d" % len(os.listdir(self.folder)))
        result = run([sys.executable, "-X", "dev", "-c", PYTHON_MAPS_REPORT + VERSION_PROGRAM], folder,
                     PYTHONPATH=os.path.join(prefix, SITE_PACKAGES))
        stderr, mapped = split_maps(result.stderr)
        self.assertEqual(result.returncode, 0, "\n".join(stderr))
        self.assertLoadedFrom(prefix, mapped, LIBRARIES + [MODULE])
        self.assertEqual(result.stdout, build_tree_run("version"))


class JavaRuns:
    """Runs of the README's Java example (with the class that reports the maps) against a jar."""

    def compile_java_example(self, jar):
        folder = self.work_folder("java-%d" % len(os.listdir(self.folder)), FIXTURE)
        with open(os.path.join(folder, "CheckScript.java"), "w") as out:
            out.write(readme_block("### Java", "java"))
        with open(os.path.join(folder, "MapsReport.java"), "w") as out:
            out.write(JAVA_MAPS_REPORT)
        result = run([JAVAC, "-cp", jar, "CheckScript.java", "MapsReport.java"], folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        return folder

    def run_java_example(self, jar):
        folder = self.compile_java_example(jar)
        result = run([JAVA, "-cp", jar + ":.", "MapsReport", "t.csp"], folder)
        stderr, mapped = split_maps(result.stderr)
        self.assertFalse([name for name in os.listdir(folder) if name.startswith(("hs_err", "core"))], "crashed")
        return result, stderr, mapped

    def assertJavaExampleRuns(self, prefix):
        result, stderr, mapped = self.run_java_example(os.path.join(prefix, "share", "java", "orvel.jar"))
        self.assertEqual(result.returncode, 0, "\n".join(stderr))
        self.assertIn("    Trace counterexample: <a> then a\n", result.stdout)
        self.assertEqual(result.stdout, build_tree_run("example"))
        self.assertLoadedFrom(prefix, mapped, LIBRARIES + ["liborvel_java.so"])

    def assertJavaLoadFails(self, jar, *named):
        result, stderr, mapped = self.run_java_example(jar)
        self.assertEqual(result.returncode, 1, "\n".join(stderr))
        text = "\n".join(stderr)
        self.assertIn("java.lang.UnsatisfiedLinkError", text)
        for name in named:
            self.assertIn(name, text)
        return text


def elf_files(prefix):
    for root, _, names in os.walk(prefix):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as data:
                if data.read(4) == b"\x7fELF":
                    yield path


def dynamic_section(path):
    """The NEEDED names and the RUNPATH and RPATH entries of an ELF file."""
    text = subprocess.run(["readelf", "-d", "-W", path], check=True, capture_output=True, text=True).stdout
    entries = {"NEEDED": [], "RUNPATH": [], "RPATH": []}
    for tag, value in re.findall(r"\((NEEDED|RUNPATH|RPATH)\)\s+[^\[]*\[(.*)\]", text):
        entries[tag] += [value] if tag == "NEEDED" else value.split(":")
    return entries


class ContentsTest(InstallTestCase):
    """One full installation, read by every test."""

    @classmethod
    def setUpClass(cls):
        folder = tempfile.TemporaryDirectory(prefix="corvane-install-")
        cls.addClassCleanup(folder.cleanup)
        cls.prefix = os.path.realpath(folder.name)
        cls.files = install(cls.prefix)

    def test_manifest_lists_exactly_the_deliverables(self):
        files = self.files
        expected = ["lib/" + name for name in LIBRARIES]
        if PYTHON_MODULE_DIR:
            expected += PYTHON_FILES
        if JAVA_DIR:
            expected += JAVA_FILES
        self.assertEqual(sorted(set(files)), sorted(expected))
        self.assertEqual(len(files), len(set(files)), "a file listed twice")
        on_disk = [os.path.relpath(os.path.join(root, name), self.prefix)
                   for root, _, names in os.walk(self.prefix) for name in names]
        self.assertEqual(sorted(on_disk), sorted(expected))

    def test_search_paths_and_needed_libraries(self):
        lib = os.path.join(self.prefix, "lib")
        files = list(elf_files(self.prefix))
        self.assertGreaterEqual(len(files), len(LIBRARIES))
        for path in files:
            with self.subTest(file=os.path.relpath(path, self.prefix)):
                dynamic = dynamic_section(path)
                self.assertEqual(dynamic["RPATH"], [])
                self.assertTrue(dynamic["RUNPATH"])
                self.assertEqual(dynamic["RUNPATH"][0], "$ORIGIN")
                for entry in dynamic["RUNPATH"]:
                    self.assertTrue(entry.startswith("$ORIGIN") or
                                    (entry.startswith(("/usr/", "/lib")) and os.path.isdir(entry)), entry)
                    self.assertNotIn(BUILD_DIR, entry)
                    self.assertNotIn(SOURCE_DIR, entry)
                for name in dynamic["NEEDED"]:
                    if PROJECT_LIBRARY.match(name):
                        self.assertTrue(os.path.isfile(os.path.join(lib, name)), name + " is not in P/lib")
                if os.path.basename(path) == "liborvel_java.so":
                    self.assertFalse([name for name in dynamic["NEEDED"] if "jvm" in name])
                if os.path.basename(path) == MODULE:
                    self.assertEqual(dynamic["RUNPATH"][:2], ["$ORIGIN", "$ORIGIN/../.."])

    def test_build_tree_copies_search_no_current_folder(self):
        # A search path that the install rewrites would carry, in the build tree, CMake's padding:
        # an empty entry, which the dynamic loader reads as the current folder.
        installed = sorted(os.path.relpath(path, self.prefix) for path in elf_files(self.prefix))
        self.assertGreaterEqual(len(installed), len(LIBRARIES))
        for relative in installed:
            with self.subTest(file=relative):
                built = os.path.join(BUILD_DIR, relative)
                self.assertTrue(os.path.isfile(built), "the build tree has the installation's layout")
                dynamic = dynamic_section(built)
                self.assertNotIn("", dynamic["RUNPATH"] + dynamic["RPATH"])
                self.assertEqual(dynamic["RUNPATH"], dynamic_section(os.path.join(self.prefix, relative))["RUNPATH"])

    def test_every_library_loads_from_the_installation(self):
        # What programs load: liborvel, the Java library and the Python module; each brings in all
        # the engine's libraries.
        folder = self.work_folder("load")
        entry_points = [path for path in elf_files(self.prefix)
                        if os.path.basename(path) in ("liborvel.so", "liborvel_java.so", MODULE)]
        self.assertEqual(len(entry_points), 1 + bool(PYTHON_MODULE_DIR) + bool(JAVA_DIR))
        for path in entry_points:
            with self.subTest(file=os.path.relpath(path, self.prefix)):
                code = PYTHON_MAPS_REPORT + "import ctypes; ctypes.CDLL(%r)" % path
                result = run([sys.executable, "-c", code], folder)
                stderr, mapped = split_maps(result.stderr)
                self.assertEqual(result.returncode, 0, "\n".join(stderr))
                self.assertLoadedFrom(self.prefix, mapped, LIBRARIES + [os.path.basename(path)])


@unittest.skipUnless(PYTHON_MODULE_DIR, "the Python module is not built")
class PythonTest(InstallTestCase, PythonRuns):
    def test_prefix_with_pythonpath_relocated_and_broken(self):
        prefix = os.path.join(self.folder, "P")
        install(prefix)
        self.assertPythonExampleRuns(prefix, PYTHONPATH=os.path.join(prefix, SITE_PACKAGES))
        self.python_version_line(prefix)
        self.assertRegex(build_tree_run("version"), r"^\d+\.\d+\.\d+ \(.+\)\n$")

        moved = os.path.join(self.folder, "P2")
        os.rename(prefix, moved)
        self.assertPythonExampleRuns(moved, PYTHONPATH=os.path.join(moved, SITE_PACKAGES))
        self.python_version_line(moved)

        os.remove(os.path.join(moved, "lib", "liborvel.so"))
        result = run([sys.executable, "-c", "import orvel"], self.work_folder("broken"),
                     PYTHONPATH=os.path.join(moved, SITE_PACKAGES))
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"ImportError: liborvel\.so: cannot open shared object file")
        self.assertNotIn("Segmentation", result.stderr)

    def test_virtual_environment(self):
        environment = os.path.join(self.folder, "V")
        result = run([sys.executable, "-m", "venv", environment], self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        install(environment)
        self.assertPythonExampleRuns(environment, os.path.join(environment, "bin", "python"))


@unittest.skipUnless(JAVA_DIR, "the Java binding is not built")
class JavaTest(InstallTestCase, JavaRuns):
    def test_jar_on_the_class_path_relocated_and_broken(self):
        prefix = os.path.join(self.folder, "P")
        install(prefix)
        self.assertJavaExampleRuns(prefix)

        moved = os.path.join(self.folder, "P2")
        os.rename(prefix, moved)
        self.assertJavaExampleRuns(moved)

        os.remove(os.path.join(moved, "lib", "liborvel.so"))
        self.assertJavaLoadFails(os.path.join(moved, "share", "java", "orvel.jar"), "liborvel.so")

    def test_jar_alone_names_the_places_tried(self):
        alone = self.work_folder("alone", JAR)
        text = self.assertJavaLoadFails(os.path.join(alone, "orvel.jar"), "orvel_java", "java.library.path",
                                        os.path.normpath(os.path.join(alone, "..", "..", "lib", "liborvel_java.so")))
        self.assertNotIn("SIGSEGV", text)

    @unittest.skipUnless(PYTHON_MODULE_DIR, "the version text is read through the Python module")
    def test_manifest_carries_the_release(self):
        prefix = os.path.join(self.folder, "P")
        install(prefix, "java")
        with zipfile.ZipFile(os.path.join(prefix, "share", "java", "orvel.jar")) as jar:
            manifest = jar.read("META-INF/MANIFEST.MF").decode().replace("\r\n", "\n")
        release = build_tree_run("version").split()[0]
        self.assertIn("\nImplementation-Version: %s\n" % release, manifest)


class ComponentsTest(InstallTestCase, PythonRuns, JavaRuns):
    @unittest.skipUnless(PYTHON_MODULE_DIR, "the Python module is not built")
    def test_python_component(self):
        prefix = os.path.join(self.folder, "P")
        files = install(prefix, "python")
        self.assertEqual(sorted(files), sorted(["lib/" + name for name in LIBRARIES] + PYTHON_FILES))
        self.assertPythonExampleRuns(prefix, PYTHONPATH=os.path.join(prefix, SITE_PACKAGES))

    @unittest.skipUnless(JAVA_DIR, "the Java binding is not built")
    def test_java_component(self):
        prefix = os.path.join(self.folder, "P")
        files = install(prefix, "java")
        self.assertEqual(sorted(files), sorted(["lib/" + name for name in LIBRARIES] + JAVA_FILES))
        self.assertJavaExampleRuns(prefix)


if __name__ == "__main__":
    unittest.main()
