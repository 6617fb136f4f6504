package orveltest;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import orvel.Orvel;
import orvel.Session;

/** What the tests share: the library started once, the fixtures, and programs run on the side. */
final class Support {
  static {
    Orvel.libraryInit();
  }

  private Support() {}

  /** Starts the library (once per virtual machine). */
  static void init() {}

  static Path fixture(String name) {
    return Path.of(System.getProperty("orvel.fixtures"), name);
  }

  static Path example(String name) {
    return Path.of(System.getProperty("orvel.examples"), name);
  }

  /** A session with the fixture loaded. */
  static Session load(String fixture) {
    return loadPath(fixture(fixture));
  }

  /** A session with the script loaded. */
  static Session loadPath(Path script) {
    init();
    Session session = new Session();
    session.loadFile(script.toString()).close();
    return session;
  }

  /** The exit status and the two outputs of a finished program. */
  record Run(int status, String out, String err) {}

  /** Runs a program to its end (at most two minutes). */
  static Run run(List<String> command) throws IOException, InterruptedException {
    Path out = java.nio.file.Files.createTempFile("orvel-out", ".txt");
    Path err = java.nio.file.Files.createTempFile("orvel-err", ".txt");
    try {
      Process process = new ProcessBuilder(command).redirectOutput(out.toFile()).redirectError(err.toFile()).start();
      if (!process.waitFor(120, TimeUnit.SECONDS)) {
        process.destroyForcibly();
        throw new AssertionError("timed out: " + command);
      }
      return new Run(process.exitValue(), java.nio.file.Files.readString(out, StandardCharsets.UTF_8),
          java.nio.file.Files.readString(err, StandardCharsets.UTF_8));
    } finally {
      java.nio.file.Files.deleteIfExists(out);
      java.nio.file.Files.deleteIfExists(err);
    }
  }

  /** A new virtual machine running the main class with orvel.jar and the tests, -Xcheck:jni on. */
  static Run runJava(String mainClass, String... arguments) throws IOException, InterruptedException {
    List<String> command = new ArrayList<>(List.of(System.getProperty("orvel.java"), "-Xcheck:jni",
        "-Djava.library.path=" + System.getProperty("java.library.path"),
        "-cp", System.getProperty("orvel.jar") + ":" + System.getProperty("orvel.testsJar"), mainClass));
    command.addAll(Arrays.asList(arguments));
    return run(command);
  }

  /** What the public interface's example program prints for the script. */
  static String checkScript(Path script) throws IOException, InterruptedException {
    Run run = run(List.of(System.getProperty("orvel.checkScript"), script.toString()));
    if (run.status() != 0)
      throw new AssertionError("check_script failed: " + run.err());
    return run.out();
  }
}
