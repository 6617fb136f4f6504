package orveltest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The README's Java example, compiled and run exactly as printed, against check_script (as the Python one is). */
class ReadmeExampleTest {
  @TempDir
  Path folder;

  @Test
  void exampleAsPrinted() throws Exception {
    String readme = Files.readString(Path.of(System.getProperty("orvel.readme")), StandardCharsets.UTF_8);
    String section = readme.substring(readme.indexOf("\n### Java\n"));
    int start = section.indexOf("```java\n") + "```java\n".length();
    String source = section.substring(start, section.indexOf("```\n", start));
    Files.writeString(folder.resolve("CheckScript.java"), source, StandardCharsets.UTF_8);
    Support.Run compiled = Support.run(List.of(System.getProperty("orvel.javac"), "-Xlint:all", "-Werror",
        "-cp", System.getProperty("orvel.jar"), "-d", folder.toString(), folder.resolve("CheckScript.java").toString()));
    assertEquals(0, compiled.status(), compiled.err());

    Path t = Support.fixture("t.csp");
    List<String> ours = runExample(t).out().lines().toList();
    List<String> theirs = Support.checkScript(t).lines()
        .filter(line -> verdict(line) || line.startsWith("    ")).toList();
    assertEquals(theirs, ours);
    assertTrue(ours.contains("    Trace counterexample: <a> then a"));
    Path philosophers = Support.example("dining_philosophers.csp");
    assertEquals(DirectorTest.verdicts(Support.checkScript(philosophers)), DirectorTest.verdicts(runExample(philosophers).out()));
  }

  private static boolean verdict(String line) {
    return line.endsWith(": Passed") || line.endsWith(": Failed") || line.endsWith(": Error");
  }

  private Support.Run runExample(Path script) throws Exception {
    Support.Run run = Support.run(List.of(System.getProperty("orvel.java"), "-Xcheck:jni",
        "-Djava.library.path=" + System.getProperty("java.library.path"),
        "-cp", System.getProperty("orvel.jar") + ":" + folder, "CheckScript", script.toString()));
    assertEquals(0, run.status(), run.err());
    assertFalse(run.err().contains("WARNING"), run.err());
    return run;
  }
}
